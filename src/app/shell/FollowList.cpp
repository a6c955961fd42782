/*
 * Turns a JSON body into the list of whole-number title ids under its "items" key. A body of the
 * wrong shape gives nothing at all, while an item without a usable id is only left out.
 */
#include "FollowList.h"

#include "base/Numbers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace vesk::FollowList {

std::optional<QList<qint64>> read(const QByteArray& body) {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject()) return std::nullopt;
    const QJsonValue items = document.object().value("items"_L1);
    if (!items.isArray()) return std::nullopt;
    QList<qint64> ids;
    for (const QJsonValue& item : items.toArray()) {
        if (!item.isObject()) return std::nullopt;
        const QJsonValue id = item.toObject().value("titleId"_L1);
        // `{"items":[{"titleId":7},{}]}` gives the list with 7, but `{"items":[7]}` gives nothing,
        // because an item that is no object rejects the whole body.
        if (!id.isDouble()) continue;
        if (const auto whole = quelt::Numbers::truncSaturating<qint64>(id.toDouble()))
            ids.append(*whole);
    }
    return ids;
}

}  // namespace vesk::FollowList
