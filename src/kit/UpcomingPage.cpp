/*
 * Converts a page of upcoming releases to and from JSON. Decoding fails only when the value is not
 * an object; an unreadable list leaves the page empty.
 */
#include "UpcomingPage.h"

#include "LossyList.h"
#include "StrictJson.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace quelt {

namespace SJ = StrictJson;

std::expected<UpcomingPage, QString> UpcomingPage::decode(const QJsonValue& v,
                                                          bool prefersOriginal) {
    auto object = SJ::object(v);
    if (!object) return std::unexpected(object.error());
    UpcomingPage page;
    if (auto items = LossyList<ReleaseEvent>::decode(object->value(u"items"), prefersOriginal))
        page.items = std::move(items->items);
    // A missing, null or non-numeric value reads as no next page value.
    page.next = SJ::asDouble(object->value(u"next"));
    return page;
}

QJsonObject UpcomingPage::encode() const {
    QJsonArray written;
    for (const ReleaseEvent& event : items) written.append(event.encode());
    QJsonObject o{{u"items"_s, written}};
    // The key is left out when there is no value, which decode reads back as nothing.
    if (next) o.insert(u"next"_s, *next);
    return o;
}

}  // namespace quelt
