// What the cinema page may tell the application, read from the JSON the page
// posts. Anything that is not one of these messages is dropped.
#pragma once

#include <QJsonValue>
#include <QRectF>
#include <QString>

#include <optional>
#include <variant>

namespace vesk {

struct BridgeMessage {
    // A setup link found in the page (address hash or entry form).
    struct Link {
        QString text;
        bool operator==(const Link&) const = default;
    };
    // The page's connection button was clicked; its rectangle in CSS pixels.
    struct Connection {
        QRectF rect;
        bool operator==(const Connection&) const = default;
    };
    // A title was followed (true) or unfollowed (false).
    struct Follow {
        bool on = false;
        bool operator==(const Follow&) const = default;
    };

    std::variant<Link, Connection, Follow> value;
    bool operator==(const BridgeMessage&) const = default;

    // A message to the "vesk" handler: an object with a text field "t".
    static std::optional<BridgeMessage> read(const QJsonValue& body);

    // The operation of a message to the "veskPush" handler: the text field
    // "op" of an object.
    static std::optional<QString> pushOperation(const QJsonValue& body);

    // The button's rectangle in the view's own pixels: CSS pixels times the
    // page zoom and the magnification.
    static QRectF inView(const QRectF& css, double zoom, double magnification);
};

}  // namespace vesk
