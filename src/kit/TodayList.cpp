/*
 * Reads and writes a list of release events as an object with the single key "items". When the
 * reader reports no such key the list stays empty, while a list that cannot be read is recorded as
 * a failure in the reader, whose state is checked once more before returning.
 */
#include "TodayList.h"

#include "LossyList.h"
#include "StoredForm.h"

using namespace Qt::StringLiterals;

namespace quelt {

std::expected<TodayList, QString> TodayList::decode(const QJsonValue& v, bool prefersOriginal) {
    StoredForm::Reader r(v, u"today");
    TodayList list;
    if (r.ok() && r.has(u"items")) {
        auto read = LossyList<ReleaseEvent>::decode(r.object().value(u"items"), prefersOriginal);
        if (read)
            list.items = std::move(read->items);
        else
            r.fail(u"items", read.error());
    }
    if (!r.ok()) return std::unexpected(r.error());
    return list;
}

QJsonObject TodayList::encode() const {
    QJsonArray written;
    for (const ReleaseEvent& e : items) written.append(e.encode());
    return QJsonObject{{u"items"_s, written}};
}

}  // namespace quelt
