/*
 * Turns a feed answer into days and a next cursor and back, handing each day to FeedDay and
 * joining their releases on request.
 */
#include "FeedPage.h"

#include "StrictJson.h"

using namespace Qt::StringLiterals;

namespace quelt {

namespace SJ = StrictJson;

QList<ReleaseEvent> FeedPage::events() const {
    QList<ReleaseEvent> out;
    for (const FeedDay& day : days) out.append(day.items);
    return out;
}

std::expected<FeedPage, QString> FeedPage::decode(const QJsonValue& v, bool prefersOriginal) {
    auto object = SJ::object(v);
    if (!object) return std::unexpected(object.error());
    const QJsonValue daysValue = object->value(u"days");
    // The days list is required: a page without it is an error, unlike a day without items.
    if (SJ::isAbsent(daysValue)) return std::unexpected(SJ::missing(u"days"));
    auto array = SJ::array(daysValue);
    if (!array) return std::unexpected(SJ::nested(u"days", array.error()));
    FeedPage page;
    page.days.reserve(array->size());
    for (qsizetype i = 0; i < array->size(); ++i) {
        auto day = FeedDay::decode(array->at(i), prefersOriginal);
        // One bad day fails the whole page; a fault in the third day is reported under "days" and
        // index 2.
        if (!day) return std::unexpected(SJ::nested(u"days", SJ::nested(i, day.error())));
        page.days.append(std::move(*day));
    }
    auto next = SJ::optionalNumber(*object, u"next");
    if (!next) return std::unexpected(next.error());
    page.next = *next;
    return page;
}

QJsonObject FeedPage::encode() const {
    QJsonArray written;
    for (const FeedDay& day : days) written.append(day.encode());
    QJsonObject o{{u"days"_s, written}};
    // Without a cursor the name is left out rather than written as null.
    if (next) o.insert(u"next"_s, *next);
    return o;
}

}  // namespace quelt
