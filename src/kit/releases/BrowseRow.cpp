/*
 * Converts one catalogue title between JSON and its struct. decode takes the required id through
 * the reader, which carries the error, and reads the other fields leniently from the raw object;
 * encode writes the values so that the defaults survive being read again.
 */
#include "releases/BrowseRow.h"

#include "base/StoredForm.h"
#include "releases/ReleaseEvent.h"
#include "releases/ReleaseYear.h"

using namespace Qt::StringLiterals;

namespace quelt {

namespace {

QString textOrEmpty(const QJsonObject& o, QStringView key) {
    const QJsonValue v = o.value(key);
    return v.isString() ? v.toString() : QString();
}

}  // namespace

BrowseRow::BrowseRow(qint64 titleID, QString name, ReleaseKind kind, std::optional<QDateTime> at,
                     double rating, std::optional<qint64> year, qint64 posterVersion, QString descr,
                     bool mine)
    : titleID(titleID),
      name(std::move(name)),
      kind(kind),
      at(std::move(at)),
      rating(rating),
      year(ReleaseYear::plausible(year)),
      posterVersion(posterVersion),
      descr(std::move(descr)),
      mine(mine) {}

std::expected<BrowseRow, QString> BrowseRow::decode(const QJsonValue& v, bool prefersOriginal) {
    StoredForm::Reader r(v, u"row");
    const qint64 titleID = r.integer<qint64>(u"title_id");
    // One check covers both a value that is not an object and an unusable id; nothing after it can
    // fail.
    if (!r.ok()) return std::unexpected(r.error());
    const QJsonObject& o = r.object();

    BrowseRow row;
    row.titleID = titleID;
    row.name =
        ReleaseNames::pick(textOrEmpty(o, u"name"), textOrEmpty(o, u"name_orig"), prefersOriginal);
    row.kind = releaseKindFromJson(o.value(u"kind")).value_or(ReleaseKind::other);
    // Zero stands for no date, as encode writes it, so only positive seconds set the field.
    if (const auto seconds = StoredForm::anyNumber(o.value(u"at")); seconds && *seconds > 0)
        row.at = releaseTime(*seconds);
    if (const auto rating = StoredForm::anyNumber(o.value(u"rating"));
        rating && *rating >= 0 && *rating <= 10)
        row.rating = *rating;
    // Filtered here too, because decode fills a default-made row and bypasses the constructor that
    // does it.
    row.year = ReleaseYear::plausible(StoredForm::wholeNumber(o.value(u"year")));
    row.posterVersion = StoredForm::wholeNumber(o.value(u"poster_v")).value_or(0);
    row.descr = textOrEmpty(o, u"descr");
    const QJsonValue mine = o.value(u"mine");
    // Only a JSON true counts; 1 or "true" reads as false.
    row.mine = mine.isBool() && mine.toBool();
    return row;
}

QJsonObject BrowseRow::encode() const {
    QJsonObject o{
        {u"title_id"_s, titleID},  {u"name"_s, name},
        {u"kind"_s, toJson(kind)}, {u"at"_s, at ? secondsSince1970(*at) : 0.0},
        {u"rating"_s, rating},
    };
    if (year) o.insert(u"year"_s, *year);
    o.insert(u"poster_v"_s, posterVersion);
    o.insert(u"descr"_s, descr);
    o.insert(u"mine"_s, mine);
    return o;
}

}  // namespace quelt
