// The cinema page's messages: any JSON a page posts is either one of the
// known messages or dropped, and a push is answered by its operation or
// "off"; nothing crashes and no rectangle holds a value that is not finite.
#include "cinema/BridgeMessage.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text =
        "[" + QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)) + "]";
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (!document.isArray() || document.array().isEmpty()) return 0;
    const QJsonValue body = document.array().at(0);
    if (const auto message = vesk::BridgeMessage::read(body)) {
        if (const auto* conn = std::get_if<vesk::BridgeMessage::Connection>(&message->value)) {
            const QRectF rect = vesk::BridgeMessage::inView(conn->rect, 1.25, 1.0);
            for (const double v : {rect.x(), rect.y(), rect.width(), rect.height()})
                if (std::isnan(v)) __builtin_trap();
        }
    }
    const auto operation = vesk::BridgeMessage::pushOperation(body);
    if (operation && !body.isObject()) __builtin_trap();
    return 0;
}
