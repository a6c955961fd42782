/*
 * Turns the text of a page message into a typed action, checking size first, then JSON form, then
 * the members, so that oversized text is never parsed.
 */
#include "BoosterPageAction.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace vesk {

std::optional<BoosterPageAction> BoosterPageAction::read(const QString& text) {
    if (text.size() > sizeLimit) return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    if (o.isEmpty()) return std::nullopt;
    const QJsonValue a = o.value(u"a");
    if (!a.isString()) return std::nullopt;
    BoosterPageAction action;
    action.a = a.toString();
    // A member of the wrong type does not reject the message: {"a":"play","id":7} still gives an
    // action, with an empty id.
    if (const QJsonValue id = o.value(u"id"); id.isString()) action.id = id.toString();
    if (const QJsonValue on = o.value(u"on"); on.isBool()) action.on = on.toBool();
    const QJsonValue region = o.value(u"region");
    action.region = region.isString() ? region.toString() : QStringLiteral("auto");
    return action;
}

}  // namespace vesk
