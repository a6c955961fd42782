// The connection's parts with the real activation of the tunnel service at
// a socket of their own, for a tunnel service that is there but slow, as a
// busy machine makes it; the password prompt is a stand-in that counts.
#pragma once

#include "ConnectionParts.h"
#include "StandInService.h"
#include "TestSupport.h"

#include "tunnel/TunnelWire.h"
#include "vpn/ServiceActivation.h"

#include <gtest/gtest.h>

namespace vesk::slowservice {

using namespace Qt::StringLiterals;
using PanelPhase = ConnectionModel::PhaseKind;
using quelt::test::settle;
using quelt::test::waitFor;
using Operation = quelt::TunnelWire::Operation;

// The connection's parts with the real activation of the tunnel service at
// a socket of their own; the password prompt is a stand-in that counts.
class SlowServiceTest : public ::testing::Test {
protected:
    void make() {
        // One keychain at a time: the parts before go first.
        parts.reset();
        parts = std::make_unique<test::ConnectionParts>();
        program_ = parts->dir.filePath(u"Vesk/vesk-tunneld"_s);
        bundledBuild_ = quelt::test::placeServiceProgram(program_);
        ASSERT_FALSE(bundledBuild_.isEmpty());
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

    // The tunnel's start request went out.
    bool started() const {
        return !(parts->preferences->saved().isEmpty() && parts->preferences->made().isEmpty()) &&
               parts->session().starts() >= 1;
    }

    std::unique_ptr<test::ConnectionParts> parts;
    QString program_;
    QString bundledBuild_;
    QString socket_;
    int prompts = 0;
    int cards = 0;
    QList<PanelPhase> phases;
};

}  // namespace vesk::slowservice
