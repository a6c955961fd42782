/*
 * Reads a catalogue page from JSON and writes it back, passing the name preference on to the rows.
 */
#include "releases/BrowsePage.h"

#include "base/LossyList.h"
#include "base/StoredForm.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace quelt {

std::expected<BrowsePage, QString> BrowsePage::decode(const QJsonValue& v, bool prefersOriginal) {
    const StoredForm::Reader r(v, u"browse");
    if (!r.ok()) return std::unexpected(r.error());
    BrowsePage page;
    // If no list can be read here, the page keeps its empty rows and still succeeds.
    if (auto rows = LossyList<BrowseRow>::decode(r.object().value(u"rows"), prefersOriginal))
        page.rows = std::move(rows->items);
    page.next = StoredForm::wholeNumber(r.object().value(u"next"));
    return page;
}

QJsonObject BrowsePage::encode() const {
    const QJsonArray written = StoredForm::encodeAll(rows);
    QJsonObject o{{u"rows"_s, written}};
    // Left out rather than written as null on the last page.
    if (next) o.insert(u"next"_s, *next);
    return o;
}

}  // namespace quelt
