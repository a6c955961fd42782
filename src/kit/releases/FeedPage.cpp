/*
 * Converts a feed page from and to JSON and flattens its days into one list of releases. The
 * language preference passes through unchanged to each day.
 */
#include "releases/FeedPage.h"

#include "base/StoredForm.h"

using namespace Qt::StringLiterals;

namespace quelt {

QList<ReleaseEvent> FeedPage::events() const {
    QList<ReleaseEvent> out;
    for (const FeedDay& day : days) out.append(day.items);
    return out;
}

std::expected<FeedPage, QString> FeedPage::decode(const QJsonValue& v, bool prefersOriginal) {
    StoredForm::Reader r(v, u"feed");
    FeedPage page;
    page.days = r.records<FeedDay>(u"days", prefersOriginal);
    page.next = r.optNumber(u"next");
    if (!r.ok()) return std::unexpected(r.error());
    return page;
}

QJsonObject FeedPage::encode() const {
    const QJsonArray written = StoredForm::encodeAll(days);
    QJsonObject o{{u"days"_s, written}};
    // A page without a cursor omits the key, so decoding it again leaves `next` empty.
    if (next) o.insert(u"next"_s, *next);
    return o;
}

}  // namespace quelt
