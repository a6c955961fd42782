/*
 * Checks, parses, prints and serialises a span of years. Query text passes through fromQuery into
 * fromYears, which holds the range and order check. decode skips that check, so the printing
 * methods must cope with any pair of 64-bit numbers.
 */
#include "releases/YearSpan.h"

#include "base/Localized.h"
#include "base/Numbers.h"
#include "base/StoredForm.h"
#include "base/TextKit.h"
#include "releases/ReleaseYear.h"

using namespace Qt::StringLiterals;

namespace quelt {

std::optional<YearSpan> YearSpan::fromYears(qint64 from, qint64 to) {
    if (!ReleaseYear::isPlausible(from) || !ReleaseYear::isPlausible(to) || from > to)
        return std::nullopt;
    return YearSpan{from, to};
}

std::optional<YearSpan> YearSpan::fromQuery(QStringView text) {
    const QString trimmed = TextKit::trimSpacesAndTabs(text);
    // Empty parts are kept so that a stray dash counts: "2015-" gives "2015" and "", and the empty
    // piece fails the length test.
    const QStringList pieces = trimmed.split(u'-', Qt::KeepEmptyParts);
    if (pieces.isEmpty() || pieces.size() > 2) return std::nullopt;
    for (const QString& piece : pieces) {
        if (piece.size() != 4) return std::nullopt;
        for (QChar c : piece)
            if (c.unicode() > 0x7F) return std::nullopt;
    }
    // A single year is both the first and the last piece, so "2020" becomes 2020 to 2020.
    const auto from = Numbers::parseInt64(pieces.first());
    const auto to = Numbers::parseInt64(pieces.last());
    if (!from || !to) return std::nullopt;
    return fromYears(*from, *to);
}

QString YearSpan::query() const {
    if (from == to) return QString::number(from);
    return QString::number(from) + u'-' + QString::number(to);
}

QString YearSpan::label() const {
    if (from == to) return QString::number(from);
    // Tested before the decade, so a span of ten years from the earliest one still gets this form.
    if (from <= ReleaseYear::earliest) return quelt::tr("по %@", QString::number(to));
    qint64 decadeEnd = 0;
    // 1990 to 1999 is a decade, 1990 to 1998 is not. The addition is checked because a decoded
    // `from` may lie near the 64-bit maximum.
    if (from % 10 == 0 && !__builtin_add_overflow(from, qint64(9), &decadeEnd) && to == decadeEnd)
        return QString::number(from) + u"-е"_s;
    return QString::number(from) + u'\u2013' + QString::number(to);
}

std::expected<YearSpan, QString> YearSpan::decode(const QJsonValue& v) {
    StoredForm::Reader r(v, u"span");
    YearSpan span{r.integer<qint64>(u"from"), r.integer<qint64>(u"to")};
    if (!r.ok()) return std::unexpected(r.error());
    return span;
}

QJsonObject YearSpan::encode() const {
    return QJsonObject{{u"from"_s, from}, {u"to"_s, to}};
}

}  // namespace quelt
