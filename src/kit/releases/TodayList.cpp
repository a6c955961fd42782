/*
 * Reads and writes a list of release events under the one key "items", handing the name preference
 * on to the list read.
 */
#include "releases/TodayList.h"

#include "base/LossyList.h"
#include "base/StoredForm.h"

using namespace Qt::StringLiterals;

namespace quelt {

std::expected<TodayList, QString> TodayList::decode(const QJsonValue& v, bool prefersOriginal) {
    StoredForm::Reader r(v, u"today");
    TodayList list;
    list.items = LossyList<ReleaseEvent>::member(r, u"items", prefersOriginal);
    // Tested after the member read, because that read reports a wrong "items" through this reader.
    if (!r.ok()) return std::unexpected(r.error());
    return list;
}

QJsonObject TodayList::encode() const {
    const QJsonArray written = StoredForm::encodeAll(items);
    return QJsonObject{{u"items"_s, written}};
}

}  // namespace quelt
