// The one object the booster page reaches through the web channel: the
// page posts its actions as text with postMessage(); native messages reach
// the page as data through the push signal, never as script text.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace vesk {

class BoosterPageChannel : public QObject {
    Q_OBJECT
public:
    explicit BoosterPageChannel(std::function<void(const QString&)> received,
                                QObject* parent = nullptr)
        : QObject(parent), received_(std::move(received)) {}

    Q_INVOKABLE void postMessage(const QString& text) {
        if (received_) received_(text);
    }
    // Drops every later message (the window is closing).
    void detach() { received_ = {}; }

signals:
    void push(const QString& message);

private:
    std::function<void(const QString&)> received_;
};

}  // namespace vesk
