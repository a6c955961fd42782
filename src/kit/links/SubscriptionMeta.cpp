/*
 * Turns a subscription answer's headers into typed optional fields. Both fromHeaders overloads
 * reduce their input to pairs of text and hand them to fromTable, which lower-cases the names,
 * repairs the encoding of the values and then fills the fields one by one. Each field is read on
 * its own through text, link or the number helpers, so a bad value costs only the field it belongs
 * to.
 */
#include "links/SubscriptionMeta.h"

#include "base/Base64Text.h"
#include "base/Numbers.h"
#include "base/RefDate.h"
#include "base/TextKit.h"
#include "base/UrlParts.h"
#include "base/Utf8.h"

#include <QHash>
#include <QMap>

#include <limits>

namespace quelt {

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype announceLimit = 400;
constexpr qsizetype linkLimit = 2048;

// A whole decimal integer within 64 bits: an optional sign, then only digits.
std::optional<qint64> wholeNumber(QStringView text) {
    if (text.isEmpty()) return std::nullopt;
    QStringView digits = text;
    // The sign is dropped only from the copy being checked; the conversion below gets the whole
    // text, so "-5" stays negative and "+-5" is refused.
    if (digits.front() == u'+' || digits.front() == u'-') digits = digits.sliced(1);
    if (digits.isEmpty()) return std::nullopt;
    for (QChar c : digits)
        if (c < u'0' || c > u'9') return std::nullopt;
    return Numbers::parseInt64(text);
}

qint64 saturatingSum(qint64 a, qint64 b) {
    qint64 sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    // A sum can overflow only when both numbers have the same sign, so the sign of the first picks
    // the limit: the largest value plus 1 stays the largest value.
    return a > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

// Control characters (Cc) and format characters (Cf) become spaces; runs of
// spaces become one; the first 400 user-perceived characters are kept.
std::optional<QString> oneLine(const QString& text) {
    QString spaced;
    spaced.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const auto [c, width] = TextKit::codePointAt(text, i);
        const auto category = QChar::category(c);
        // Tabs and line feeds are control characters, so "A", a line feed, a tab and "B" become
        // "A", two spaces and "B", and then "A B" after the split and join.
        if (category == QChar::Other_Control || category == QChar::Other_Format) {
            spaced += u' ';
        } else {
            spaced += text.sliced(i, width);
        }
        i += width;
    }
    const QString joined = spaced.split(u' ', Qt::SkipEmptyParts).join(u' ');
    if (joined.isEmpty()) return std::nullopt;
    // Cut last, so that the limit counts the characters left after the spaces were merged.
    return TextKit::graphemePrefix(joined, announceLimit);
}

// "upload=…; download=…; total=…; expire=…": the numbers by lower-cased key,
// a later key replacing an earlier one.
QHash<QString, qint64> userInfo(QStringView value) {
    QHash<QString, qint64> numbers;
    for (const QStringView piece : value.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype equals = piece.indexOf(u'=');
        // Skips a piece without "=" (index -1), with an empty key (index 0) or with nothing after
        // the sign.
        if (equals <= 0 || equals + 1 == piece.size()) continue;
        const QString key = TextKit::trimBlanks(piece.first(equals));
        const QString number = TextKit::trimBlanks(piece.sliced(equals + 1));
        // A fraction counts by its digits before the point (".5" by those
        // after it, as the first non-empty piece).
        const QList<QStringView> parts = QStringView(number).split(u'.', Qt::SkipEmptyParts);
        if (parts.isEmpty()) continue;
        const auto parsed = wholeNumber(parts.front());
        if (!parsed) continue;
        // A piece that fails above never gets here, so it leaves an earlier number for the same
        // key in place: "total=10; Total=x" keeps 10, while "total=10; Total=20" gives 20.
        numbers.insert(key.toLower(), *parsed);
    }
    return numbers;
}

}  // namespace

// Undoes the reading of UTF-8 bytes as Latin-1. The letter "é", sent as the bytes C3 A9, arrives
// as two characters; toLatin1 gives the two bytes back and decoding joins them. A value whose
// bytes do not decode is returned unchanged.
QString SubscriptionMeta::utf8(const QString& value) {
    bool high = false;
    for (QChar c : value) {
        if (c.unicode() > 0xFF) return value;  // surrogates included: not Latin-1
        if (c.unicode() >= 0x80) high = true;
    }
    if (!high) return value;
    return Utf8::decode(value.toLatin1()).value_or(value);
}

std::optional<QString> SubscriptionMeta::text(const std::optional<QString>& value) {
    if (!value) return std::nullopt;
    const QString trimmed = TextKit::trimBlanks(*value);
    if (trimmed.isEmpty()) return std::nullopt;
    QString result;
    // The marker "base64:" is seven characters long. A marked value that does not decode gives
    // nothing, whereas an unmarked one that cannot be percent-decoded is kept as it stands.
    if (trimmed.size() >= 7 &&
        QStringView(trimmed).first(7).compare(u"base64:", Qt::CaseInsensitive) == 0) {
        const auto decoded = Base64Text::decode(QStringView(trimmed).sliced(7));
        if (!decoded) return std::nullopt;
        result = *decoded;
    } else {
        result = UrlParts::percentDecoded(trimmed).value_or(trimmed);
    }
    // Trimmed again because decoding can bring out new whitespace: "%20" becomes a single space
    // and so counts as absent.
    result = TextKit::trimWhitespaceAndNewlines(result);
    if (result.isEmpty()) return std::nullopt;
    return result;
}

std::optional<QUrl> SubscriptionMeta::link(const std::optional<QString>& value,
                                           const QStringList& schemes) {
    if (!value) return std::nullopt;
    const QString trimmed = TextKit::trimBlanks(*value);
    if (trimmed.isEmpty()) return std::nullopt;
    // A text never has more user-perceived characters than UTF-16 units, so the slower count is
    // needed only when the units exceed the limit.
    if (trimmed.size() > linkLimit && TextKit::graphemeCount(trimmed) > linkLimit)
        return std::nullopt;
    const auto parts = UrlParts::parse(trimmed);
    if (!parts || !parts->scheme) return std::nullopt;
    const QString scheme = parts->scheme->toLower();
    if (!schemes.contains(scheme)) return std::nullopt;
    // Web addresses need a host; "mailto" has none, and "tg" is not asked for one.
    if (scheme.startsWith(u"http") && (!parts->host || parts->host->isEmpty())) return std::nullopt;
    QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    return url;
}

SubscriptionMeta SubscriptionMeta::fromTable(const QList<std::pair<QString, QString>>& entries) {
    QHash<QString, QString> table;
    for (const auto& [name, value] : entries) {
        const QString lower = name.toLower();
        // Inserting only when the name is not there yet lets the first of several equal names win.
        if (!table.contains(lower)) table.insert(lower, utf8(value));
    }
    // Looks names up as given, so they must be passed in lower case.
    const auto header = [&table](const QString& name) -> std::optional<QString> {
        const auto found = table.constFind(name);
        if (found == table.constEnd()) return std::nullopt;
        return *found;
    };

    SubscriptionMeta meta;
    meta.title = text(header(u"profile-title"_s));

    if (const auto info = header(u"subscription-userinfo"_s)) {
        const QHash<QString, qint64> numbers = userInfo(*info);
        // The default 0 treats a missing number like a zero one: neither sets an end date. The
        // total below follows the same rule.
        if (const auto expire = numbers.value(u"expire"_s, 0); expire > 0)
            meta.expire = RefDate::from1970(double(expire));
        if (const auto total = numbers.value(u"total"_s, 0); total > 0) meta.totalBytes = total;
        const auto upload = numbers.constFind(u"upload"_s);
        const auto download = numbers.constFind(u"download"_s);
        // One of the two numbers is enough, the other counting as 0. Unlike the total, a zero is
        // kept: "upload=0" means 0 bytes used, not unknown.
        if (upload != numbers.constEnd() || download != numbers.constEnd()) {
            meta.usedBytes = saturatingSum(upload != numbers.constEnd() ? *upload : 0,
                                           download != numbers.constEnd() ? *download : 0);
        }
    }

    if (const auto interval = header(u"profile-update-interval"_s)) {
        // No fractions here, unlike in the user info: "12" is read, "12.5" leaves the field
        // absent.
        const auto hours = wholeNumber(TextKit::trimBlanks(*interval));
        if (hours && *hours > 0) meta.updateHours = *hours;
    }

    meta.webPage = link(header(u"profile-web-page-url"_s), {u"https"_s, u"http"_s});
    meta.support = link(header(u"support-url"_s), {u"https"_s, u"http"_s, u"tg"_s, u"mailto"_s});

    // Flattened after decoding, since the decoded text can contain line breaks of its own.
    if (const auto announce = text(header(u"announce"_s))) meta.announce = oneLine(*announce);
    return meta;
}

SubscriptionMeta SubscriptionMeta::fromHeaders(
    const QList<std::pair<QByteArray, QByteArray>>& headers) {
    QList<std::pair<QString, QString>> entries;
    entries.reserve(headers.size());
    for (const auto& [name, value] : headers)
        entries.append({QString::fromLatin1(name), QString::fromLatin1(value)});
    return fromTable(entries);
}

SubscriptionMeta SubscriptionMeta::fromHeaders(const QVariantMap& headers) {
    QList<std::pair<QString, QString>> entries;
    entries.reserve(headers.size());
    // The map is walked in key order, so of names differing only in case the one sorted first
    // wins: "Announce" before "announce".
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it) {
        if (it.value().typeId() != QMetaType::QString) continue;
        entries.append({it.key(), it.value().toString()});
    }
    return fromTable(entries);
}

}  // namespace quelt
