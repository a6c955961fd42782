/*
 * Converts one feed day from and to JSON, gathering the errors of both members in one reader that
 * is checked once at the end.
 */
#include "releases/FeedDay.h"

#include "base/LossyList.h"
#include "base/StoredForm.h"

using namespace Qt::StringLiterals;

namespace quelt {

std::expected<FeedDay, QString> FeedDay::decode(const QJsonValue& v, bool prefersOriginal) {
    StoredForm::Reader r(v, u"day");
    FeedDay day;
    day.date = r.optText(u"date").value_or(QString());
    // The reader goes along so that a wrong kind of value under "items" reaches the check below.
    day.items = LossyList<ReleaseEvent>::member(r, u"items", prefersOriginal);
    if (!r.ok()) return std::unexpected(r.error());
    return day;
}

QJsonObject FeedDay::encode() const {
    const QJsonArray written = StoredForm::encodeAll(items);
    return QJsonObject{{u"date"_s, date}, {u"items"_s, written}};
}

}  // namespace quelt
