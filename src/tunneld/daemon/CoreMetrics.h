// The core's metrics, read over HTTP from its loopback listener, for the
// observatory's answers. Only a listener the core's own account owns is
// read (another user could take the port between the service choosing it and
// the core binding it, and answer in the core's name); the answer is read as
// it comes, never past a cap, and given up after a few seconds of silence.
#pragma once

#include <QByteArray>
#include <QObject>

#include <functional>
#include <optional>

#include <sys/types.h>

class QNetworkAccessManager;

namespace vesk::tunnel {

class CoreMetrics : public QObject {
    Q_OBJECT
public:
    // The core's metrics are some kilobytes; a larger answer is not read on.
    static constexpr qint64 maxSize = 1024 * 1024;

    explicit CoreMetrics(QObject* parent = nullptr);

    // Reads what the core at 127.0.0.1:`port` serves as its metrics, from a
    // listener `coreUser` owns. `done` gets the body once, on the event
    // loop, or nothing when the listener is another's, the core is silent or
    // errs, or the body passes the cap; never after this object went.
    void read(uid_t coreUser, quint16 port, std::function<void(std::optional<QByteArray>)> done);

private:
    QNetworkAccessManager* network_ = nullptr;
};

}  // namespace vesk::tunnel
