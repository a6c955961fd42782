// The service as its peers meet it: the socket, one small JSON-lines
// protocol (tunnel/TunnelWire.h) read from each peer, and the answers of the
// one tunnel it serves.
//
// Every request is untrusted: a line longer than the cap ends the
// connection, and a request whose members the wire's records refuse is
// answered with the record's own name, never a text of the request's.
// Nothing of a configuration, link or key is logged.
#pragma once

#include "CoreMetrics.h"
#include "ServiceSocket.h"
#include "TunnelService.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>

class QLocalSocket;

namespace vesk::tunnel {

class TunnelServer : public QObject {
    Q_OBJECT
public:
    explicit TunnelServer(TunnelService::Settings settings, QObject* parent = nullptr);
    ~TunnelServer() override;

    // Takes the socket, then removes what an earlier run left and listens.
    // False when the socket cannot be had: nothing of a service that runs
    // is touched then.
    bool listen();

private:
    void serve(QLocalSocket* socket);
    void readFrom(QLocalSocket* socket);
    void handle(QLocalSocket* socket, const QByteArray& line);
    void reply(QLocalSocket* socket, const QJsonObject& answer);
    void ask(QLocalSocket* socket, const QJsonObject& request);
    void tellWatchers();

    // Declared first, so that it goes last: its path stays until the tunnel
    // is torn down or held closed.
    ServiceSocket socket_;
    TunnelService tunnel_;
    CoreMetrics metrics_;
    QList<QPointer<QLocalSocket>> watchers_;
};

}  // namespace vesk::tunnel
