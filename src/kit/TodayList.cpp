#include "TodayList.h"

#include "LossyList.h"
#include "StrictJson.h"

using namespace Qt::StringLiterals;

namespace quelt {

namespace SJ = StrictJson;

std::expected<TodayList, QString> TodayList::decode(const QJsonValue& v, bool prefersOriginal) {
    auto object = SJ::object(v);
    if (!object) return std::unexpected(object.error());
    TodayList list;
    if (const QJsonValue items = object->value(u"items"); !SJ::isAbsent(items)) {
        auto read = LossyList<ReleaseEvent>::decode(items, prefersOriginal);
        if (!read) return std::unexpected(SJ::nested(u"items", read.error()));
        list.items = std::move(read->items);
    }
    return list;
}

QJsonObject TodayList::encode() const {
    QJsonArray written;
    for (const ReleaseEvent& e : items) written.append(e.encode());
    return QJsonObject{{u"items"_s, written}};
}

}  // namespace quelt
