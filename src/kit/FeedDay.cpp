/*
 * Reads and writes one feed day, a date text with its list of releases.
 */
#include "FeedDay.h"

#include "LossyList.h"
#include "StrictJson.h"

using namespace Qt::StringLiterals;

namespace quelt {

namespace SJ = StrictJson;

std::expected<FeedDay, QString> FeedDay::decode(const QJsonValue& v, bool prefersOriginal) {
    auto object = SJ::object(v);
    if (!object) return std::unexpected(object.error());
    FeedDay day;
    auto date = SJ::optionalText(*object, u"date");
    if (!date) return std::unexpected(date.error());
    // A missing date becomes an empty string.
    day.date = date->value_or(QString());
    // An absent items value leaves the list at its default, while a present one that fails to
    // decode rejects the day, with the error nested under "items".
    if (const QJsonValue items = object->value(u"items"); !SJ::isAbsent(items)) {
        auto list = LossyList<ReleaseEvent>::decode(items, prefersOriginal);
        if (!list) return std::unexpected(SJ::nested(u"items", list.error()));
        day.items = std::move(list->items);
    }
    return day;
}

QJsonObject FeedDay::encode() const {
    QJsonArray written;
    for (const ReleaseEvent& e : items) written.append(e.encode());
    return QJsonObject{{u"date"_s, date}, {u"items"_s, written}};
}

}  // namespace quelt
