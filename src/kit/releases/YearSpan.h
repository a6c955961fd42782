// The catalogue's year filter: a span of years, both ends included. A span
// from fromYears or fromQuery always lies within 1900 to 2100 with `from`
// not after `to`; one read from JSON is taken as written.
#pragma once

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>
#include <QStringView>

#include <expected>
#include <optional>

namespace quelt {

struct YearSpan {
    qint64 from = 0;
    qint64 to = 0;

    bool operator==(const YearSpan&) const = default;

    // Nothing unless 1900 <= from <= to <= 2100.
    static std::optional<YearSpan> fromYears(qint64 from, qint64 to);
    // Reads the query form back ("2020", "2015-2020", blanks around allowed).
    static std::optional<YearSpan> fromQuery(QStringView text);

    // "2020" for one year, else "2015-2020".
    QString query() const;
    // "2020", "по 1999" (from the earliest year on), "1990-е" (a decade),
    // "2015–2020".
    QString label() const;

    // Both keys required integers.
    static std::expected<YearSpan, QString> decode(const QJsonValue& v);
    QJsonObject encode() const;
};

inline size_t qHash(const YearSpan& span, size_t seed = 0) {
    return qHashMulti(seed, span.from, span.to);
}

}  // namespace quelt
