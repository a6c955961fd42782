#include "FollowList.h"

#include "base/Numbers.h"
#include "base/StoredForm.h"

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
        if (!id.isDouble()) continue;
        // An integer keeps every digit (ids past 2^53 lose theirs in a double);
        // only a number with a fraction or an exponent goes through one.
        if (const auto exact = quelt::StoredForm::wholeNumber(id))
            ids.append(*exact);
        else if (const auto whole = quelt::Numbers::truncSaturating<qint64>(id.toDouble()))
            ids.append(*whole);
    }
    return ids;
}

}  // namespace vesk::FollowList
