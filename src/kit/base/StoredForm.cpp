/*
 * Turns members of a JSON object into typed values, gathering failures in one error text instead
 * of reporting them call by call. The named reads hand `member` a small converter that gives
 * nothing for a value of the wrong type; `member` checks for an earlier failure, then for
 * presence, then converts. The error text is the shared state: while it is empty the reads go on,
 * and once set they return defaults. A caller can therefore read a whole record in a row and check
 * ok() once, before using any of it.
 */
#include "base/StoredForm.h"

namespace quelt::StoredForm {

std::optional<qint64> wholeNumber(const QJsonValue& v) {
    if (!v.isDouble()) return std::nullopt;
    // toInteger gives its fallback unless the value is a whole number inside
    // 64 bits (large integers keep every digit); two fallbacks tell a real 0
    // or 1 from a refusal.
    const qint64 a = v.toInteger(0);
    // 7 gives 7 and 7 and is accepted; 2.5 gives 0 and 1 and is refused.
    const qint64 b = v.toInteger(1);
    if (a != b) return std::nullopt;
    return a;
}

std::optional<double> anyNumber(const QJsonValue& v) {
    if (!v.isDouble()) return std::nullopt;
    return v.toDouble();
}

// A value that is not an object leaves `object_` empty and the error set, so later reads stop
// before looking up a key.
Reader::Reader(const QJsonValue& value, QStringView what) : what_(what.toString()) {
    if (value.isObject())
        object_ = value.toObject();
    else
        error_ = what_ + QStringLiteral(": not an object");
}

// Later reasons are dropped, so the text names the first cause, as in "notice.id: missing".
void Reader::fail(QStringView key, QStringView reason) {
    if (!ok()) return;
    error_ = what_ + u'.' + key.toString() + QStringLiteral(": ") + reason.toString();
}

bool Reader::has(QStringView key) const {
    const QJsonValue v = object_.value(key);
    return !v.isUndefined() && !v.isNull();
}

// Nothing comes back both for an absent member and for a wrong type; ok() tells them apart.
std::optional<QString> Reader::optText(QStringView key) {
    return member(
        key,
        [](const QJsonValue& v) {
            return v.isString() ? std::optional(v.toString()) : std::nullopt;
        },
        u"text", true);
}

QString Reader::text(QStringView key) {
    return member(
               key,
               [](const QJsonValue& v) {
                   return v.isString() ? std::optional(v.toString()) : std::nullopt;
               },
               u"text")
        .value_or(QString{});
}

std::optional<bool> Reader::optFlag(QStringView key) {
    return member(
        key,
        [](const QJsonValue& v) { return v.isBool() ? std::optional(v.toBool()) : std::nullopt; },
        u"a boolean", true);
}

// A false may also stand for a failed read.
bool Reader::flag(QStringView key) {
    return member(
               key,
               [](const QJsonValue& v) {
                   return v.isBool() ? std::optional(v.toBool()) : std::nullopt;
               },
               u"a boolean")
        .value_or(false);
}

std::optional<double> Reader::optNumber(QStringView key) {
    return member(
        key,
        [](const QJsonValue& v) {
            return v.isDouble() ? std::optional(v.toDouble()) : std::nullopt;
        },
        u"a number", true);
}

double Reader::number(QStringView key) {
    return member(
               key,
               [](const QJsonValue& v) {
                   return v.isDouble() ? std::optional(v.toDouble()) : std::nullopt;
               },
               u"a number")
        .value_or(0.0);
}

namespace {
// One item that is not text refuses the whole list, while an empty array is a valid empty list.
std::optional<QStringList> textList(const QJsonValue& v) {
    if (!v.isArray()) return std::nullopt;
    QStringList out;
    const QJsonArray items = v.toArray();
    out.reserve(items.size());
    for (const QJsonValue& item : items) {
        if (!item.isString()) return std::nullopt;
        out.append(item.toString());
    }
    return out;
}
}  // namespace

std::optional<QStringList> Reader::optTexts(QStringView key) {
    return member(key, textList, u"a list of texts", true);
}

QStringList Reader::texts(QStringView key) {
    return member(key, textList, u"a list of texts").value_or(QStringList{});
}

}  // namespace quelt::StoredForm
