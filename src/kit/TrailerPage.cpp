/*
 * Decodes one page of trailers leniently: only a value that is not an object fails, while an
 * unreadable list, total or next becomes empty, zero or nothing.
 */
#include "TrailerPage.h"

#include "LossyList.h"
#include "StrictJson.h"

#include <QSet>

namespace quelt {

namespace SJ = StrictJson;

// The total is never below the number of items held: 3 items with a total of 0 give 3. The member
// is measured because the parameter has been moved from.
TrailerPage::TrailerPage(QList<TrailerItem> items, qint64 total, std::optional<qint64> next)
    : items(std::move(items)), total(std::max<qint64>(total, this->items.size())), next(next) {}

std::expected<TrailerPage, QString> TrailerPage::decode(const QJsonValue& v, bool prefersOriginal) {
    auto object = SJ::object(v);
    if (!object) return std::unexpected(object.error());
    QList<TrailerItem> items;
    if (auto read = LossyList<TrailerItem>::decode(object->value(u"items"), prefersOriginal)) {
        QSet<qint64> seen;
        for (TrailerItem& item : read->items) {
            // Of items that share an id the first is kept, in its place.
            if (seen.contains(item.id())) continue;
            seen.insert(item.id());
            items.append(std::move(item));
        }
    }
    const qint64 total = SJ::asInt64(object->value(u"total")).value_or(0);
    std::optional<qint64> next = SJ::asInt64(object->value(u"next"));
    if (next && *next <= 0) next.reset();
    return TrailerPage(std::move(items), total, next);
}

}  // namespace quelt
