/*
 * Reads typed values out of JSON in two layers: small readers give nothing for a value of the
 * wrong type, and two templates look up the key, decide what absence means and word the failure.
 * The public field functions only pair a reader with the phrase that names its type. Failure texts
 * grow from the inside out: the reader nearest the value words the failure, and each enclosing
 * level passes it through nested to put its own key or index in front.
 */
#include "StrictJson.h"

using namespace Qt::StringLiterals;

namespace quelt::StrictJson {

std::optional<qint64> asInt64(const QJsonValue& v) {
    if (!v.isDouble()) return std::nullopt;
    // toInteger gives its default for a fraction or a number outside 64 bits;
    // two different defaults tell that apart from a real 0 or 1.
    const qint64 a = v.toInteger(0);
    // For 5.5 the two calls give 0 and 1, so the value is refused; for 5.0 both give 5, and for a
    // real 0 both give 0.
    const qint64 b = v.toInteger(1);
    if (a != b) return std::nullopt;
    return a;
}

std::optional<double> asDouble(const QJsonValue& v) {
    if (!v.isDouble()) return std::nullopt;
    return v.toDouble();
}

namespace {

// Absence is tested before the type, so a null field is reported as missing and not as a wrong
// type. T appears only in the return type, so callers have to name it.
template <typename T, typename Read>
Result<T> required(const QJsonObject& o, QStringView key, QStringView expected, Read read) {
    const QJsonValue v = o.value(key);
    if (isAbsent(v)) return std::unexpected(missing(key));
    std::optional<T> value = read(v);
    if (!value) return std::unexpected(wrongType(key, expected));
    return *value;
}

// The result has two levels: the outer one tells failure from success, the inner one tells an
// absent key from a present value. Callers have to check both before they use the value.
template <typename T, typename Read>
Result<std::optional<T>> optional(const QJsonObject& o, QStringView key, QStringView expected,
                                  Read read) {
    const QJsonValue v = o.value(key);
    if (isAbsent(v)) return std::optional<T>{};
    std::optional<T> value = read(v);
    if (!value) return std::unexpected(wrongType(key, expected));
    return value;
}

std::optional<bool> asBool(const QJsonValue& v) {
    if (!v.isBool()) return std::nullopt;
    return v.toBool();
}

std::optional<QString> asString(const QJsonValue& v) {
    if (!v.isString()) return std::nullopt;
    return v.toString();
}

constexpr auto integerWord = u"an integer";
constexpr auto numberWord = u"a number";
constexpr auto boolWord = u"a boolean";
constexpr auto stringWord = u"a string";

}  // namespace

Result<qint64> int64(const QJsonObject& o, QStringView key) {
    return required<qint64>(o, key, integerWord, asInt64);
}
Result<double> number(const QJsonObject& o, QStringView key) {
    return required<double>(o, key, numberWord, asDouble);
}
Result<bool> flag(const QJsonObject& o, QStringView key) {
    return required<bool>(o, key, boolWord, asBool);
}
Result<QString> text(const QJsonObject& o, QStringView key) {
    return required<QString>(o, key, stringWord, asString);
}

Result<std::optional<qint64>> optionalInt64(const QJsonObject& o, QStringView key) {
    return optional<qint64>(o, key, integerWord, asInt64);
}
Result<std::optional<double>> optionalNumber(const QJsonObject& o, QStringView key) {
    return optional<double>(o, key, numberWord, asDouble);
}
Result<std::optional<bool>> optionalFlag(const QJsonObject& o, QStringView key) {
    return optional<bool>(o, key, boolWord, asBool);
}
Result<std::optional<QString>> optionalText(const QJsonObject& o, QStringView key) {
    return optional<QString>(o, key, stringWord, asString);
}

Result<QJsonObject> object(const QJsonValue& v) {
    if (!v.isObject()) return std::unexpected(u"expected an object"_s);
    return v.toObject();
}

Result<QJsonArray> array(const QJsonValue& v) {
    if (!v.isArray()) return std::unexpected(u"expected an array"_s);
    return v.toArray();
}

QString missing(QStringView key) {
    return key.toString() + u": missing"_s;
}

QString wrongType(QStringView key, QStringView expected) {
    return key.toString() + u": expected "_s + expected.toString();
}

QString corrupted(QStringView key, QStringView description) {
    return key.toString() + u": "_s + description.toString();
}

namespace {

// A failure of the value itself ("expected an object") has no path yet.
bool hasPath(const QString& failure) {
    // The test goes by wording alone, so the failures of object and array must keep starting with
    // "expected ".
    return !failure.startsWith(u"expected "_s);
}

}  // namespace

// Key "days" turns "expected an array" into "days: expected an array", "[1].date: missing" into
// "days[1].date: missing" and "date: missing" into "days.date: missing".
QString nested(QStringView key, const QString& failure) {
    if (!hasPath(failure)) return key.toString() + u": "_s + failure;
    if (failure.startsWith(u'[')) return key.toString() + failure;
    return key.toString() + u'.' + failure;
}

// Index 1 turns "date: missing" into "[1].date: missing"; the list's key is then added by the
// other overload, which puts no dot before a bracket.
QString nested(qsizetype index, const QString& failure) {
    const QString at = u'[' + QString::number(index) + u']';
    if (!hasPath(failure)) return at + u": "_s + failure;
    if (failure.startsWith(u'[')) return at + failure;
    return at + u'.' + failure;
}

}  // namespace quelt::StrictJson
