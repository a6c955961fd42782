/*
 * Reads one page of the feed: the list read drops bad items, the loop drops repeated titles, and
 * the constructor then settles the total.
 */
#include "releases/TrailerPage.h"

#include "base/LossyList.h"
#include "base/StoredForm.h"

#include <QSet>

namespace quelt {

// The size comes from this->items because the parameter has already been moved from, which needs
// `items` to be declared before `total`. Three items with a total of 2 give a total of 3.
TrailerPage::TrailerPage(QList<TrailerItem> items, qint64 total, std::optional<qint64> next)
    : items(std::move(items)), total(std::max<qint64>(total, this->items.size())), next(next) {}

std::expected<TrailerPage, QString> TrailerPage::decode(const QJsonValue& v, bool prefersOriginal) {
    const StoredForm::Reader r(v, u"trailers");
    if (!r.ok()) return std::unexpected(r.error());
    const QJsonObject& object = r.object();
    QList<TrailerItem> items;
    if (auto read = LossyList<TrailerItem>::decode(object.value(u"items"), prefersOriginal)) {
        QSet<qint64> seen;
        for (TrailerItem& item : read->items) {
            if (seen.contains(item.id())) continue;
            seen.insert(item.id());
            items.append(std::move(item));
        }
    }
    const qint64 total = StoredForm::wholeNumber(object.value(u"total")).value_or(0);
    std::optional<qint64> next = StoredForm::wholeNumber(object.value(u"next"));
    if (next && *next <= 0) next.reset();
    return TrailerPage(std::move(items), total, next);
}

}  // namespace quelt
