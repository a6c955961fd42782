// The tunnel service as installed on this machine: `vesk-tunneld` on its
// standard socket, with the fake core in a root-only folder, both inside the
// test's private namespaces. The test can make the core fail at start or
// put a listener that answers nothing in the service's place.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QString>

#include <sys/types.h>

#include <memory>

namespace vesk::e2e {

class TunnelRig {
public:
    // Installs the fake core; empty on success, else why it cannot run.
    QString install();
    ~TunnelRig();

    // Starts the service and waits until it listens.
    bool start();
    void stop();

    // The service is gone; a listener takes its socket and never answers.
    void silence();
    // The listener goes and the service comes back.
    bool speakAgain();

    // The next cores end at once after reading their configuration.
    void setCoreFails(bool fails);

    // The configuration the last core received; empty when none did.
    QJsonObject receivedConfig() const;
    void forgetReceived();
    // The running core, 0 when none runs.
    pid_t corePid() const;

    bool interfaceUp() const;
    bool rulesLeft() const;
    bool routesLeft() const;

    static QString socketPath();

private:
    QString core_;
    pid_t service_ = 0;
    std::unique_ptr<QLocalServer> silent_;
    QList<QPointer<QLocalSocket>> held_;
};

}  // namespace vesk::e2e
