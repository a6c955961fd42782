/*
 * Reads a title from JSON, writes it back and keeps its web link in one stable form. In decode
 * only the id can fail the whole title; the other keys are read one by one and fall back to
 * defaults. The link passes through webLink on reading and linkText on writing, and encode writes
 * absent values in forms that decode turns into absent values again.
 */
#include "releases/TitleDetail.h"

#include "base/LossyList.h"
#include "base/StoredForm.h"
#include "base/TextKit.h"
#include "releases/ReleaseEvent.h"
#include "releases/ReleaseNames.h"
#include "releases/ReleaseYear.h"

using namespace Qt::StringLiterals;

namespace quelt {

namespace {

// Gives an empty text for a missing key and for a value of another type; a number is not converted
// to text.
QString textOr(const QJsonObject& o, QStringView key) {
    const QJsonValue v = o.value(key);
    return v.isString() ? v.toString() : QString();
}

}  // namespace

// Inside the initialisers the names mean the parameters, so the year is checked before it is
// stored. Shots and genres are not filtered here: a shot of 12 is kept, but would be dropped once
// the title is encoded and decoded.
TitleDetail::TitleDetail(qint64 id, QString name, QString nameOrig, ReleaseKind kind, Status status,
                         qint64 total, double rating, std::optional<qint64> year,
                         qint64 posterVersion, QString descr, QStringList genres, QString meta,
                         QList<qint64> shots, std::optional<QDateTime> nextAt,
                         std::optional<QUrl> url, bool mine)
    : id(id),
      name(std::move(name)),
      nameOrig(std::move(nameOrig)),
      kind(kind),
      status(status),
      total(total),
      rating(rating),
      year(ReleaseYear::plausible(year)),
      posterVersion(posterVersion),
      descr(std::move(descr)),
      genres(std::move(genres)),
      meta(std::move(meta)),
      shots(std::move(shots)),
      nextAt(std::move(nextAt)),
      url(std::move(url)),
      mine(mine) {}

QString TitleDetail::shownName() const {
    return ReleaseNames::pick(name, nameOrig, ReleaseNames::prefersOriginal());
}

std::optional<QUrl> TitleDetail::webLink(const QString& text) {
    const QString trimmed = TextKit::trimWhitespaceAndNewlines(text);
    if (trimmed.isEmpty()) return std::nullopt;
    // Strict mode refuses a malformed address where the tolerant mode would try to repair it.
    const QUrl parsed(trimmed, QUrl::StrictMode);
    if (!parsed.isValid()) return std::nullopt;
    // The link in its written form, so that writing it and reading it back
    // gives the same link (the parser lets a few characters through that
    // only the written form escapes, such as a second "#").
    const QUrl url(linkText(parsed), QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"https"_s && scheme != u"http"_s) return std::nullopt;
    // A text such as "https:/page" has a scheme and a path but names no host, so it is no link.
    if (url.host().isEmpty()) return std::nullopt;
    return url;
}

// Both webLink and encode rely on this form. If they differed, a stored link could compare unequal
// to itself after being read back.
QString TitleDetail::linkText(const QUrl& link) {
    return link.toString(QUrl::FullyEncoded);
}

std::expected<TitleDetail, QString> TitleDetail::decode(const QJsonValue& v) {
    StoredForm::Reader r(v, u"title");
    const qint64 id = r.integer<qint64>(u"id");
    // Checked before any other key is read, since this is the only error that decode reports.
    if (!r.ok()) return std::unexpected(r.error());
    const QJsonObject& o = r.object();

    TitleDetail t;
    t.id = id;
    t.name = textOr(o, u"name");
    t.nameOrig = textOr(o, u"name_orig");
    t.kind = releaseKindFromJson(o.value(u"kind")).value_or(ReleaseKind::other);
    const QJsonValue status = o.value(u"status");
    if (status.isString())
        t.status = fromRawValue<Status>(status.toString()).value_or(Status::unknown);
    t.total = StoredForm::wholeNumber(o.value(u"total")).value_or(0);
    t.rating = StoredForm::anyNumber(o.value(u"rating")).value_or(0);
    // A year such as 1850 is dropped here and the title itself is kept.
    t.year = ReleaseYear::plausible(StoredForm::wholeNumber(o.value(u"year")));
    t.posterVersion = StoredForm::wholeNumber(o.value(u"poster_v")).value_or(0);
    t.descr = textOr(o, u"descr");
    if (auto genres = LossyList<QString>::decode(o.value(u"genres")))
        for (const QString& genre : genres->items)
            if (!genre.isEmpty()) t.genres.append(genre);
    t.meta = textOr(o, u"meta");
    // Only the numbers 0 to 9 are kept, in the order of the list; without a readable list the
    // title has no shots.
    if (auto shots = LossyList<qint64>::decode(o.value(u"shots")))
        for (qint64 shot : shots->items)
            if (shot >= 0 && shot <= 9) t.shots.append(shot);
    // Kept at the millisecond: a time that rounds down to the epoch or before
    // it is no next release either.
    if (auto next = StoredForm::anyNumber(o.value(u"next_at")); next && *next > 0)
        if (auto at = releaseTime(*next); at && at->toMSecsSinceEpoch() > 0) t.nextAt = at;
    t.url = webLink(textOr(o, u"url"));
    // Only a JSON true counts; a number 1 or the text "true" leaves the title not mine.
    t.mine = o.value(u"mine").isBool() && o.value(u"mine").toBool();
    return t;
}

// The keys must match those of decode. A next release of 0 fails its test for a positive time, and
// an empty url is turned down by webLink, so both come back as none.
QJsonObject TitleDetail::encode() const {
    QJsonObject o{
        {u"id"_s, id},
        {u"name"_s, name},
        {u"name_orig"_s, nameOrig},
        {u"kind"_s, toJson(kind)},
        {u"status"_s, rawValue(status)},
        {u"total"_s, total},
        {u"rating"_s, rating},
        {u"poster_v"_s, posterVersion},
        {u"descr"_s, descr},
        {u"genres"_s, QJsonArray::fromStringList(genres)},
        {u"meta"_s, meta},
        {u"next_at"_s, nextAt ? secondsSince1970(*nextAt) : 0.0},
        {u"url"_s, url ? linkText(*url) : QString()},
        {u"mine"_s, mine},
    };
    if (year) o.insert(u"year"_s, *year);
    QJsonArray shotArray;
    for (qint64 shot : shots) shotArray.append(shot);
    o.insert(u"shots"_s, shotArray);
    return o;
}

}  // namespace quelt
