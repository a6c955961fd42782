// The Linux tunnel layer against the real tunnel service, run in this
// process on a socket of its own (no core, no routes: the routing commands
// are recorded, not run), and against a stand-in (StandInService) that
// answers as an installed service of some build would.
#pragma once

#include "StandInService.h"
#include "TestSupport.h"
#include "Wait.h"

#include "daemon/TunnelServer.h"
#include "tunnel/TunnelWire.h"
#include "vpn/ServiceActivation.h"
#include "vpn/TunnelSettings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include <unistd.h>

namespace vesk::platform::servicetunnel {

using namespace Qt::StringLiterals;
using quelt::test::settle;
using quelt::test::StandInService;
using quelt::test::waitFor;
using Operation = quelt::TunnelWire::Operation;

class ServiceTunnelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        socket_ = folder_.filePath(u"run/tunnel.sock"_s);
    }

    void startService() {
        tunnel::TunnelService::Settings settings;
        settings.socketPath = socket_;
        settings.stateFolder = folder_.filePath(u"state"_s);
        settings.core = folder_.filePath(u"no-core"_s);
        settings.coreUser = {65534, 65534};
        settings.allowedUsers = {::getuid()};
        settings.routes = tunnel::PolicyRoutes::standardPlan();
        settings.runner = [](const QStringList&) { return true; };
        // Neither routes nor the firewall of the machine the test runs on.
        settings.firewall = [](const QByteArray&) -> std::optional<QByteArray> {
            return R"({"nftables": [{"add": {"table": {"family": "inet", "name": "vesk"}}}]})";
        };
        service_ = std::make_unique<tunnel::TunnelServer>(settings);
        ASSERT_TRUE(service_->listen());
    }

    static TunnelSettings vesk() {
        TunnelSettings settings;
        settings.tunnelProvider = true;
        settings.providerBundleIdentifier = u"app.quelt.mac.tunnel"_s;
        settings.serverAddress = u"Vesk"_s;
        settings.localizedDescription = u"Vesk"_s;
        settings.enabled = true;
        settings.onDemandEnabled = true;
        settings.onDemandRules = {TunnelSettings::OnDemandRule::connect};
        return settings;
    }

    QTemporaryDir folder_;
    QString socket_;
    std::unique_ptr<tunnel::TunnelServer> service_;
};

// What an activation reported.
struct Outcome {
    int approvals = 0;
    QList<int> finished;
    QList<TunnelError> failed;

    explicit Outcome(ExtensionActivation& activation) {
        QObject::connect(&activation, &ExtensionActivation::needsApproval, [this] { ++approvals; });
        QObject::connect(&activation, &ExtensionActivation::finished,
                         [this](int result) { finished.append(result); });
        QObject::connect(&activation, &ExtensionActivation::failed,
                         [this](TunnelError error) { failed.append(error); });
    }
    bool ended() const { return !finished.isEmpty() || !failed.isEmpty(); }
};

inline QString sha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

inline QJsonObject versionAnswer(const std::optional<QString>& build) {
    return quelt::TunnelWire::versionAnswer(build);
}

}  // namespace vesk::platform::servicetunnel
