// One request to the Linux tunnel service (vesk-tunneld) over its local
// socket: one JSON line out, one JSON line back. Ends with done() exactly
// once: the answer, or nothing when the service cannot be reached, closes the
// connection or does not answer in time (a timeout of 0 waits for as long as
// the service holds the connection). Starts on the next turn of the event
// loop, so the caller can wait for done() first. How it ended tells a
// service that is not there from one that is there and slow.
#pragma once

#include "tunnel/TunnelWire.h"
#include "vpn/ServiceLine.h"

#include <QJsonObject>
#include <QLocalSocket>
#include <QObject>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <optional>

namespace vesk::platform {

class ServiceRequest : public QObject {
    Q_OBJECT
public:
    // How the request ended.
    enum class Ending {
        pending,   // not yet
        answered,  // a line came back
        absent,    // no socket, or nobody listens on it (refused)
        closed,    // the service took the connection and closed it unanswered
        timedOut,  // the service took the connection and did not answer in time
    };

    ServiceRequest(QString socketPath, QJsonObject request, int timeoutMs,
                   QObject* parent = nullptr);

    // Sends the request and waits for the answer without blocking.
    static QCoro::Task<std::optional<QJsonObject>> ask(QString socketPath, QJsonObject request,
                                                       int timeoutMs = 10000);

    Ending ending() const { return ending_; }
    // The service took the connection: a process holds the socket and
    // listens.
    bool reached() const { return reached_; }

signals:
    // The service took the connection; its answer is still to come.
    void reachedService();
    void done(std::optional<QJsonObject> answer);

private:
    void finish(std::optional<QJsonObject> answer, Ending ending);

    QLocalSocket socket_;
    QTimer timeout_;
    QByteArray line_;
    ServiceLine answer_{quelt::TunnelWire::maxAnswer};
    bool finished_ = false;
    bool reached_ = false;
    Ending ending_ = Ending::pending;
};

}  // namespace vesk::platform
