/*
 * Converts one release between JSON and ReleaseEvent. decode() reads the fields in turn and stops
 * at the first error: id, title_id and at are required, the rest may be absent. releaseTime() and
 * secondsSince1970() carry the time across so that a written millisecond reads back unchanged.
 */
#include "ReleaseEvent.h"

#include "RefDate.h"
#include "StrictJson.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace quelt {

namespace SJ = StrictJson;

// Nothing means the value is not a string; any string other than "instant" reads as a date.
std::optional<ReleaseEvent::Precision> precisionFromJson(const QJsonValue& v) {
    if (!v.isString()) return std::nullopt;
    return v.toString() == u"instant"_s ? ReleaseEvent::Precision::instant
                                        : ReleaseEvent::Precision::date;
}

std::optional<QDateTime> releaseTime(double seconds) {
    // Beyond 2^53 milliseconds (some 285,000 years) a double no longer holds
    // every millisecond, and a time would not read back as written.
    constexpr double exactLimit = 9'007'199'254'740.992;
    // The negated comparison also turns away NaN, for which a comparison with < is false.
    if (!(std::abs(seconds) < exactLimit)) return std::nullopt;
    std::optional<QDateTime> time = RefDate::from1970(seconds);
    if (!time) return time;
    // A millisecond written as ms / 1000 can come back a hair below that
    // millisecond after * 1000; take the millisecond whose written form it is.
    const QDateTime next = time->addMSecs(1);
    // For 1.005, the product 1.005 * 1000 is 1004.9999999999999; if that became 1004 ms, the next
    // one, 1005 ms, converts back to exactly 1.005 and is returned.
    if (next.isValid() && RefDate::to1970(next) == seconds) return next;
    return time;
}

double secondsSince1970(const QDateTime& time) {
    return RefDate::to1970(time);
}

std::expected<ReleaseEvent, QString> ReleaseEvent::decode(const QJsonValue& v,
                                                          bool prefersOriginal) {
    auto object = SJ::object(v);
    if (!object) return std::unexpected(object.error());
    const QJsonObject& o = *object;

    ReleaseEvent e;
    auto id = SJ::int64(o, u"id");
    if (!id) return std::unexpected(id.error());
    e.id = *id;
    auto titleID = SJ::int64(o, u"title_id");
    if (!titleID) return std::unexpected(titleID.error());
    e.titleID = *titleID;

    auto name = SJ::optionalText(o, u"name");
    if (!name) return std::unexpected(name.error());
    // An unreadable "name_orig" only loses the choice; it never fails the release.
    const QString original =
        SJ::optionalText(o, u"name_orig").value_or(std::nullopt).value_or(QString());
    // A missing name enters the choice as an empty string and is not refused.
    e.name = ReleaseNames::pick(name->value_or(QString()), original, prefersOriginal);

    // An absent kind keeps the default, but one of the wrong type fails the release; precision
    // follows the same rule.
    if (const QJsonValue kind = o.value(u"kind"); !SJ::isAbsent(kind)) {
        auto read = releaseKindFromJson(kind);
        if (!read) return std::unexpected(SJ::wrongType(u"kind", u"a string"));
        e.kind = *read;
    }
    auto number = SJ::optionalNumber(o, u"num");
    if (!number) return std::unexpected(number.error());
    e.number = number->value_or(0);
    auto season = SJ::optionalInt64(o, u"season");
    if (!season) return std::unexpected(season.error());
    e.season = season->value_or(0);

    auto at = SJ::number(o, u"at");
    if (!at) return std::unexpected(at.error());
    auto time = releaseTime(*at);
    if (!time) return std::unexpected(SJ::corrupted(u"at", u"no date"));
    e.at = *time;

    if (const QJsonValue precision = o.value(u"precision"); !SJ::isAbsent(precision)) {
        auto read = precisionFromJson(precision);
        if (!read) return std::unexpected(SJ::wrongType(u"precision", u"a string"));
        e.precision = *read;
    }
    auto poster = SJ::optionalInt64(o, u"poster_v");
    if (!poster) return std::unexpected(poster.error());
    // 0 stands for no poster: posterRequest() gives no request for it.
    e.posterVersion = poster->value_or(0);
    auto mine = SJ::optionalFlag(o, u"mine");
    if (!mine) return std::unexpected(mine.error());
    e.mine = mine->value_or(false);
    return e;
}

// Writes the picked name without "name_orig", so the choice made in decode() cannot be undone from
// this output. Defaults are written out too.
QJsonObject ReleaseEvent::encode() const {
    return QJsonObject{
        {u"id"_s, id},
        {u"title_id"_s, titleID},
        {u"name"_s, name},
        {u"kind"_s, toJson(kind)},
        {u"num"_s, number},
        {u"season"_s, season},
        {u"at"_s, secondsSince1970(at)},
        {u"precision"_s, rawValue(precision)},
        {u"poster_v"_s, posterVersion},
        {u"mine"_s, mine},
    };
}

}  // namespace quelt
