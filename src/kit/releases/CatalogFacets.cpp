/*
 * Reads the filter counts from JSON, writes them back under the same keys, and answers two
 * questions about them: how many titles a span of years holds, and whether enough titles have
 * known data. Decoding is strict about the outer object and lenient inside it, so a bad list or
 * number becomes empty or zero and the rest survives. The nested types decode themselves strictly,
 * and the lists that hold them drop the ones that fail or make no sense.
 */
#include "releases/CatalogFacets.h"

#include "base/LossyList.h"
#include "base/StoredForm.h"
#include "releases/ReleaseYear.h"

#include <QJsonArray>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace quelt {

namespace {

constexpr qsizetype maxPosters = 3;

// Posters with an id and a version, the first three of them.
QList<CatalogFacets::Poster> posters(const QJsonValue& v) {
    QList<CatalogFacets::Poster> out;
    // A value that cannot be read as a list leaves the result empty, so bad posters do not fail
    // the genre or the facets around them.
    if (auto read = LossyList<CatalogFacets::Poster>::decode(v)) {
        for (const auto& poster : read->items) {
            // The limit counts kept posters, not read ones: versions 0, 4, 5, 6, 7 with good ids
            // give the posters with 4, 5 and 6.
            if (out.size() == maxPosters) break;
            if (poster.id > 0 && poster.posterVersion > 0) out.append(poster);
        }
    }
    return out;
}

template <typename T>
QJsonArray written(const QList<T>& items) {
    const QJsonArray out = StoredForm::encodeAll(items);
    return out;
}

}  // namespace

std::expected<CatalogFacets::Poster, QString> CatalogFacets::Poster::decode(const QJsonValue& v) {
    StoredForm::Reader r(v, u"poster");
    // Both fields are read before the one check below; the reader holds the error, and the poster
    // is returned only if there is none.
    Poster poster{r.integer<qint64>(u"id"), r.integer<qint64>(u"poster_v")};
    if (!r.ok()) return std::unexpected(r.error());
    return poster;
}

QJsonObject CatalogFacets::Poster::encode() const {
    return QJsonObject{{u"id"_s, id}, {u"poster_v"_s, posterVersion}};
}

std::expected<CatalogFacets::Genre, QString> CatalogFacets::Genre::decode(const QJsonValue& v) {
    StoredForm::Reader r(v, u"genre");
    Genre genre{r.text(u"name"), r.integer<qint64>(u"count"), {}};
    if (!r.ok()) return std::unexpected(r.error());
    // Read after the check and outside the reader's verdict, since posters may be missing without
    // making the genre useless.
    genre.top = posters(r.object().value(u"top"));
    return genre;
}

QJsonObject CatalogFacets::Genre::encode() const {
    return QJsonObject{{u"name"_s, name}, {u"count"_s, count}, {u"top"_s, written(top)}};
}

std::expected<CatalogFacets::Year, QString> CatalogFacets::Year::decode(const QJsonValue& v) {
    StoredForm::Reader r(v, u"year");
    Year year{r.integer<qint64>(u"year"), r.integer<qint64>(u"count")};
    if (!r.ok()) return std::unexpected(r.error());
    return year;
}

QJsonObject CatalogFacets::Year::encode() const {
    return QJsonObject{{u"year"_s, year}, {u"count"_s, count}};
}

std::expected<CatalogFacets::Known, QString> CatalogFacets::Known::decode(const QJsonValue& v) {
    StoredForm::Reader r(v, u"known");
    Known known{r.integer<qint64>(u"genres"), r.integer<qint64>(u"years"),
                r.integer<qint64>(u"of")};
    if (!r.ok()) return std::unexpected(r.error());
    return known;
}

QJsonObject CatalogFacets::Known::encode() const {
    return QJsonObject{{u"genres"_s, genres}, {u"years"_s, years}, {u"of"_s, of}};
}

std::expected<CatalogFacets, QString> CatalogFacets::decode(const QJsonValue& v) {
    const StoredForm::Reader r(v, u"facets");
    if (!r.ok()) return std::unexpected(r.error());
    const QJsonObject& o = r.object();
    CatalogFacets facets;
    if (auto genres = LossyList<Genre>::decode(o.value(u"genres"))) {
        for (auto& genre : genres->items)
            if (!genre.name.isEmpty() && genre.count >= 0) facets.genres.append(std::move(genre));
    }
    if (auto years = LossyList<Year>::decode(o.value(u"years"))) {
        for (const auto& year : years->items)
            if (ReleaseYear::isPlausible(year.year) && year.count > 0) facets.years.append(year);
        // Entries that repeat a year are not merged. They keep their order of arrival, and count()
        // adds each of them.
        std::stable_sort(facets.years.begin(), facets.years.end(),
                         [](const Year& a, const Year& b) { return a.year > b.year; });
    }
    // A missing, unreadable or negative number becomes 0.
    facets.fit = std::max<qint64>(StoredForm::wholeNumber(o.value(u"fit")).value_or(0), 0);
    // One bad field discards all three numbers. The total is then 0, for which learning() answers
    // false.
    facets.known = Known::decode(o.value(u"known")).value_or(Known{});
    facets.top = posters(o.value(u"top"));
    return facets;
}

QJsonObject CatalogFacets::encode() const {
    return QJsonObject{
        {u"genres"_s, written(genres)}, {u"years"_s, written(years)}, {u"fit"_s, fit},
        {u"known"_s, known.encode()},   {u"top"_s, written(top)},
    };
}

qint64 CatalogFacets::count(qint64 from, qint64 to, std::optional<qint64> floor) const {
    // With `from` 1980 and `floor` 1990 the lower bound falls away, so titles of 1975 count too.
    // With `from` 2000 and the same floor, years before 2000 are left out.
    const bool bounded = !(floor && *floor >= from);
    qint64 sum = 0;
    for (const Year& entry : years) {
        if (entry.year > to || (bounded && entry.year < from)) continue;
        // A sum overflows only when both operands have the same sign, so the sign of the entry
        // tells which limit was passed. The builtin has stored a wrapped value by then, which this
        // replaces.
        if (__builtin_add_overflow(sum, entry.count, &sum))
            sum = entry.count > 0 ? std::numeric_limits<qint64>::max()
                                  : std::numeric_limits<qint64>::min();
    }
    return sum;
}

bool CatalogFacets::learning(qint64 Known::*count) const {
    if (known.of <= 0) return false;
    // With a total of 200 the threshold is 180: a count of 179 is still learning, 180 is not.
    return double(known.*count) < 0.9 * double(known.of);
}

}  // namespace quelt
