// A tunnel service that is there but slow, as a busy machine makes it: it
// takes the connection and answers the version request only after a
// while; and the connection's parts with the real activation of the tunnel
// service at a socket of their own, the password prompt a stand-in that
// counts.
#pragma once

#include "ConnectionParts.h"
#include "TestSupport.h"

#include "tunnel/TunnelWire.h"
#include "vpn/ServiceActivation.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <gtest/gtest.h>

namespace vesk::slowservice {

using namespace Qt::StringLiterals;
using PanelPhase = ConnectionModel::PhaseKind;
using quelt::test::settle;
using quelt::test::waitFor;
namespace Wire = quelt::TunnelWire;

// A service that takes every connection at once and answers the version
// request, as build `build`, only `delayMs` after it came.
class SlowService {
public:
    SlowService(const QString& socket, QString build, int delayMs)
        : build_(std::move(build)), delayMs_(delayMs) {
        QDir().mkpath(QFileInfo(socket).absolutePath());
        QLocalServer::removeServer(socket);
        listening_ = server_.listen(socket);
        QObject::connect(&server_, &QLocalServer::newConnection, [this] {
            while (QLocalSocket* peer = server_.nextPendingConnection()) {
                QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
                QObject::connect(peer, &QLocalSocket::readyRead, peer, [this, peer] {
                    if (!peer->canReadLine()) return;
                    const auto request = Wire::objectOf(peer->readLine());
                    if (!request || Wire::operationOf(*request) != Wire::Operation::version) return;
                    ++asked;
                    QTimer::singleShot(delayMs_, peer, [this, peer] {
                        peer->write(Wire::line(Wire::versionAnswer(build_)));
                        ++answered;
                    });
                });
            }
        });
    }
    bool isListening() const { return listening_; }

    int asked = 0;
    int answered = 0;

private:
    QLocalServer server_;
    QString build_;
    int delayMs_;
    bool listening_ = false;
};

// The connection's parts with the real activation of the tunnel service at
// a socket of their own; the password prompt is a stand-in that counts.
class SlowServiceTest : public ::testing::Test {
protected:
    void make() {
        // One keychain at a time: the parts before go first.
        parts.reset();
        parts = std::make_unique<test::ConnectionParts>();
        program_ = parts->dir.filePath(u"Vesk/vesk-tunneld"_s);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(program_).absolutePath()));
        QFile file(program_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the service program beside this application");
        file.close();
        socket_ = parts->dir.filePath(u"run/tunnel.sock"_s);
        auto activation = std::make_shared<platform::ServiceActivation>(socket_);
        activation->setServiceProgram(program_);
        activation->setCoreLookup([](const QString&) { return true; });
        activation->setSystemdFolder(parts->dir.filePath(u"no-systemd"_s));
        activation->setInstaller([this](QString, QString) -> QCoro::Task<std::optional<int>> {
            ++prompts;
            co_return 126;
        });
        QObject::connect(activation.get(), &platform::ExtensionActivation::needsApproval,
                         [this] { ++cards; });
        parts->realActivation = activation;
        parts->make();
        ASSERT_TRUE(parts->addSetup());
        prompts = 0;
        cards = 0;
        phases.clear();
        // Every phase the panel showed, in order.
        QObject::connect(parts->model.get(), &ConnectionModel::changed, [this] {
            if (phases.isEmpty() || phases.last() != parts->model->phase())
                phases.append(parts->model->phase());
        });
    }

    QString bundledBuild() const {
        QFile file(program_);
        return file.open(QIODevice::ReadOnly)
                   ? QString::fromLatin1(
                         QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                             .toHex())
                   : QString();
    }

    // The tunnel's start request went out.
    bool started() const {
        return !(parts->preferences->saved().isEmpty() && parts->preferences->made().isEmpty()) &&
               parts->session().starts() >= 1;
    }

    std::unique_ptr<test::ConnectionParts> parts;
    QString program_;
    QString socket_;
    int prompts = 0;
    int cards = 0;
    QList<PanelPhase> phases;
};

}  // namespace vesk::slowservice
