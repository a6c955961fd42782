/*
 * Turns one page of releases from JSON into a value and back. A missing or unreadable list leaves
 * `items` empty instead of failing the page.
 */
#include "releases/UpcomingPage.h"

#include "base/LossyList.h"
#include "base/StoredForm.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace quelt {

std::expected<UpcomingPage, QString> UpcomingPage::decode(const QJsonValue& v,
                                                          bool prefersOriginal) {
    const StoredForm::Reader r(v, u"upcoming");
    if (!r.ok()) return std::unexpected(r.error());
    UpcomingPage page;
    if (auto items = LossyList<ReleaseEvent>::decode(r.object().value(u"items"), prefersOriginal))
        page.items = std::move(items->items);
    // Read independently of the list, so a page whose items were all dropped can still lead to the
    // following one.
    page.next = StoredForm::anyNumber(r.object().value(u"next"));
    return page;
}

QJsonObject UpcomingPage::encode() const {
    const QJsonArray written = StoredForm::encodeAll(items);
    QJsonObject o{{u"items"_s, written}};
    // Without a following page the key is left out, not written as null.
    if (next) o.insert(u"next"_s, *next);
    return o;
}

}  // namespace quelt
