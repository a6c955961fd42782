/*
 * Turns JSON posted by a page into typed values and scales a rectangle to view pixels. read() uses
 * the text field "t" to choose a Link, Follow or Connection, while pushOperation() extracts "op"
 * on its own. A wrong shape or unknown kind gives no value.
 */
#include "BridgeMessage.h"

#include <QJsonObject>

#include <cmath>

using namespace Qt::StringLiterals;

namespace vesk {

namespace {

// A missing or non-numeric field counts as 0; so does a number that is not
// finite, which no rectangle can hold.
double number(const QJsonObject& object, QLatin1StringView key) {
    // An absent key yields an undefined value, which is not a double; the text "12" is not
    // converted either and also gives 0.
    const QJsonValue value = object.value(key);
    if (!value.isDouble()) return 0;
    const double n = value.toDouble();
    return std::isfinite(n) ? n : 0;
}

}  // namespace

std::optional<BridgeMessage> BridgeMessage::read(const QJsonValue& body) {
    if (!body.isObject()) return std::nullopt;
    const QJsonObject object = body.toObject();
    const QJsonValue t = object.value("t"_L1);
    if (!t.isString()) return std::nullopt;
    const QString kind = t.toString();
    if (kind == u"link") {
        const QJsonValue v = object.value("v"_L1);
        if (!v.isString()) return std::nullopt;
        return BridgeMessage{Link{v.toString()}};
    }
    if (kind == u"followed") return BridgeMessage{Follow{true}};
    if (kind == u"unfollowed") return BridgeMessage{Follow{false}};
    // Bad coordinates do not reject the message: x 10, y 20, w 30 without "h" gives a rectangle of
    // height 0.
    if (kind == u"conn")
        return BridgeMessage{Connection{QRectF(number(object, "x"_L1), number(object, "y"_L1),
                                               number(object, "w"_L1), number(object, "h"_L1))}};
    return std::nullopt;
}

std::optional<QString> BridgeMessage::pushOperation(const QJsonValue& body) {
    if (!body.isObject()) return std::nullopt;
    const QJsonValue op = body.toObject().value("op"_L1);
    if (!op.isString()) return std::nullopt;
    return op.toString();
}

QRectF BridgeMessage::inView(const QRectF& css, double zoom, double magnification) {
    // With zoom 1.5 and magnification 2 the factor is 3, so (10, 20, 30, 40) becomes (30, 60, 90,
    // 120).
    const double z = zoom * magnification;
    return QRectF(css.x() * z, css.y() * z, css.width() * z, css.height() * z);
}

}  // namespace vesk
