#include "releases/ReleaseEvent.h"

#include "base/RefDate.h"
#include "base/StoredForm.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace quelt {

std::optional<ReleaseEvent::Precision> precisionFromJson(const QJsonValue& v) {
    if (!v.isString()) return std::nullopt;
    return v.toString() == u"instant"_s ? ReleaseEvent::Precision::instant
                                        : ReleaseEvent::Precision::date;
}

std::optional<QDateTime> releaseTime(double seconds) {
    // Beyond 2^53 milliseconds (some 285,000 years) a double no longer holds
    // every millisecond, and a time would not read back as written.
    constexpr double exactLimit = 9'007'199'254'740.992;
    if (!(std::abs(seconds) < exactLimit)) return std::nullopt;
    // RefDate rounds to the nearest millisecond, so a time written as
    // ms / 1000 reads back as that millisecond.
    return RefDate::from1970(seconds);
}

double secondsSince1970(const QDateTime& time) {
    return RefDate::to1970(time);
}

std::expected<ReleaseEvent, QString> ReleaseEvent::decode(const QJsonValue& v,
                                                          bool prefersOriginal) {
    StoredForm::Reader r(v, u"release");
    ReleaseEvent e;
    e.id = r.integer<qint64>(u"id");
    e.titleID = r.integer<qint64>(u"title_id");

    const QString name = r.optText(u"name").value_or(QString());
    // An unreadable "name_orig" only loses the choice; it never fails the release.
    const QJsonValue original = r.object().value(u"name_orig");
    e.name = ReleaseNames::pick(name, original.isString() ? original.toString() : QString(),
                                prefersOriginal);

    e.kind = r.optRead(u"kind", releaseKindFromJson, u"text").value_or(e.kind);
    e.number = r.optNumber(u"num").value_or(0);
    e.season = r.optInteger<qint64>(u"season").value_or(0);

    const double at = r.number(u"at");
    if (r.ok()) {
        if (auto time = releaseTime(at))
            e.at = *time;
        else
            r.fail(u"at", u"no date");
    }

    e.precision = r.optRead(u"precision", precisionFromJson, u"text").value_or(e.precision);
    e.posterVersion = r.optInteger<qint64>(u"poster_v").value_or(0);
    e.mine = r.optFlag(u"mine").value_or(false);
    if (!r.ok()) return std::unexpected(r.error());
    return e;
}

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
