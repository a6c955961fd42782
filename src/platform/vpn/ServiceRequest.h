// One request to the Linux tunnel service (vesk-tunneld) over its local
// socket: one JSON line out, one JSON line back. Ends with done() exactly
// once: the answer, or nothing when the service cannot be reached, closes the
// connection or does not answer in time. Starts on the next turn of the
// event loop, so the caller can wait for done() first.
#pragma once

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
    ServiceRequest(QString socketPath, QJsonObject request, int timeoutMs,
                   QObject* parent = nullptr);

    // Sends the request and waits for the answer without blocking.
    static QCoro::Task<std::optional<QJsonObject>> ask(QString socketPath, QJsonObject request,
                                                       int timeoutMs = 10000);

signals:
    void done(std::optional<QJsonObject> answer);

private:
    void finish(std::optional<QJsonObject> answer);

    QLocalSocket socket_;
    QTimer timeout_;
    QByteArray line_;
    bool finished_ = false;
};

}  // namespace vesk::platform
