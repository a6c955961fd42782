// The service as the program meets it, on this machine: one HTTPS origin on
// port 443 of the private loopback, under a certificate of a test authority,
// that answers for every host of the service. A setup link's address gives
// the profile document with a core configuration, the exit-check host
// answers as the test says, the release API an empty feed.
#pragma once

#include "LocalHttpServer.h"
#include "TestCertificate.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace vesk::e2e {

class ServiceWorld {
public:
    // Every host name the program may ask for, from the build's settings.
    static QStringList hosts();

    ServiceWorld();

    bool isListening() const { return server_ && server_->port() == 443; }
    const QSslCertificate& authority() const { return certificate_.authority; }

    // A setup link of the service's own subscription host.
    QString setupLink(const QString& token) const;
    // Parts of the profile document the tests look for.
    static QString secret() { return QStringLiteral("5b1e6c2a-0d3f-4e8a-9c71-e2e0a5f1b7d4"); }

    // Whether the exit check reports the tunnel's exit or fails.
    void setExitPasses(bool passes) { exitPasses_ = passes; }
    // Requests seen by the exit check.
    int exitChecks() const;
    // Requests seen for `path` (a prefix).
    int requestsTo(const QString& prefix) const;

private:
    quelt::test::LocalHttpServer::Reply answer(
        const quelt::test::LocalHttpServer::Request& request);

    quelt::test::TestCertificate certificate_;
    std::unique_ptr<quelt::test::LocalHttpServer> server_;
    bool exitPasses_ = true;
};

}  // namespace vesk::e2e
