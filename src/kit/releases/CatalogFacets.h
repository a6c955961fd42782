// The answer of "rel/facets": how many titles fall under each genre and each
// year for the current filter, how many fit it, how many have known genres
// and a known year, and a few posters. Lists are read leniently and cleaned:
// genres need a name and a count of 0 or more, years must be plausible with
// titles in them (newest first), posters need an id and a version.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <expected>
#include <optional>

namespace quelt {

struct CatalogFacets {
    struct Poster {
        qint64 id = 0;
        qint64 posterVersion = 0;
        bool operator==(const Poster&) const = default;
        static std::expected<Poster, QString> decode(const QJsonValue& v);
        QJsonObject encode() const;
    };

    struct Genre {
        QString name;
        qint64 count = 0;
        QList<Poster> top;  // at most 3 after reading
        bool operator==(const Genre&) const = default;
        const QString& id() const { return name; }
        static std::expected<Genre, QString> decode(const QJsonValue& v);
        QJsonObject encode() const;
    };

    struct Year {
        qint64 year = 0;
        qint64 count = 0;
        bool operator==(const Year&) const = default;
        qint64 id() const { return year; }
        static std::expected<Year, QString> decode(const QJsonValue& v);
        QJsonObject encode() const;
    };

    struct Known {
        qint64 genres = 0;
        qint64 years = 0;
        qint64 of = 0;
        bool operator==(const Known&) const = default;
        static std::expected<Known, QString> decode(const QJsonValue& v);
        QJsonObject encode() const;
    };

    QList<Genre> genres;
    QList<Year> years;
    qint64 fit = 0;
    Known known;
    QList<Poster> top;  // at most 3

    bool operator==(const CatalogFacets&) const = default;

    static std::expected<CatalogFacets, QString> decode(const QJsonValue& v);
    QJsonObject encode() const;

    // The titles of the years from `from` to `to`; with a `floor` at or after
    // `from` the span has no lower bound. Saturates rather than overflow.
    qint64 count(qint64 from, qint64 to, std::optional<qint64> floor) const;

    // Whether the selected count of `known` (genres or years) is still below
    // 90 % of its total; false without a total.
    bool learning(qint64 Known::*count) const;
};

}  // namespace quelt
