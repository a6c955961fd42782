/*
 * Reads and writes a page of browse rows with its optional next cursor.
 */
#include "BrowsePage.h"

#include "LossyList.h"
#include "StrictJson.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace quelt {

namespace SJ = StrictJson;

std::expected<BrowsePage, QString> BrowsePage::decode(const QJsonValue& v, bool prefersOriginal) {
    auto object = SJ::object(v);
    if (!object) return std::unexpected(object.error());
    BrowsePage page;
    // Rows that fail to decode as a list leave page.rows at its default instead of failing the
    // page; a non-object value is the one error returned.
    if (auto rows = LossyList<BrowseRow>::decode(object->value(u"rows"), prefersOriginal))
        page.rows = std::move(rows->items);
    page.next = SJ::asInt64(object->value(u"next"));
    return page;
}

QJsonObject BrowsePage::encode() const {
    QJsonArray written;
    for (const BrowseRow& row : rows) written.append(row.encode());
    QJsonObject o{{u"rows"_s, written}};
    if (next) o.insert(u"next"_s, *next);
    return o;
}

}  // namespace quelt
