// The one object the trailer page reaches through the web channel. It only
// receives: the page's messages arrive through postMessage() as plain data
// and nothing goes back this way (the host answers with scripts).
#pragma once

#include <QJsonValue>
#include <QObject>

#include <functional>

namespace vesk {

class TrailerBridge : public QObject {
    Q_OBJECT
public:
    explicit TrailerBridge(std::function<void(const QJsonValue&)> received,
                           QObject* parent = nullptr)
        : QObject(parent), received_(std::move(received)) {}

    // Drops every later message (the host is going).
    void detach() { received_ = {}; }

public slots:
    void postMessage(const QJsonValue& message) {
        if (received_) received_(message);
    }

private:
    std::function<void(const QJsonValue&)> received_;
};

}  // namespace vesk
