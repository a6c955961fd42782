// The tunnel wrapper over a scripted activation, preferences and session,
// shared by the tests of its activation and of its start and stop road.
#pragma once

#include "connection/DesktopTunnel.h"

#include "ScriptedExtensionActivation.h"
#include "ScriptedTunnelPreferences.h"
#include "TestSupport.h"
#include "Wait.h"

#include "base/VirtualTime.h"
#include "vpn/ServiceActivation.h"

#include <QTemporaryDir>

#include <QLoggingCategory>

using vesk::CoreObservation;
using vesk::DesktopTunnel;
using vesk::TunnelFailure;
using vesk::platform::ScriptedExtensionActivation;
using vesk::platform::ScriptedTunnelConfiguration;
using vesk::platform::ScriptedTunnelPreferences;
using vesk::platform::ServiceActivation;
using vesk::platform::TunnelError;
using vesk::platform::TunnelSession;
using vesk::platform::TunnelSettings;
using Status = DesktopTunnel::Status;
using Install = DesktopTunnel::Install;

namespace {

// Owns the scripted parts next to the tunnel, so a test can steer them while the tunnel uses them.
struct Rig {
    std::shared_ptr<ScriptedTunnelPreferences> preferences =
        std::make_shared<ScriptedTunnelPreferences>();
    std::shared_ptr<ScriptedExtensionActivation> activation =
        std::make_shared<ScriptedExtensionActivation>();
    std::shared_ptr<quelt::VirtualTime> time = std::make_shared<quelt::VirtualTime>();
    // Has to stay below the three members it is built from, since members are initialised in the
    // order of declaration.
    DesktopTunnel tunnel{preferences, activation, time};
    int changes = 0;

    Rig() {
        tunnel.onChange = [this] { ++changes; };
    }

    // Makes the extension active, as a first activation at launch would.
    void makeReady() {
        // The request has to be pending before finish() can answer it. The list of requests is
        // emptied at the end, so a test sees just its own.
        auto waiting = tunnel.ensureExtension();
        activation->finish(ScriptedExtensionActivation::completed);
        ASSERT_TRUE(waiting.isReady());
        ASSERT_TRUE(quelt::test::run(std::move(waiting)));
        activation->submitted.clear();
    }

    void prepare() { quelt::test::run(tunnel.prepare()); }

    // Runs every pause the task sleeps on virtual time; returns how many.
    int drain() {
        // A resumed task may start another pause; the loop takes that one too and ends when nobody
        // sleeps.
        int pauses = 0;
        while (time->advanceToNext()) ++pauses;
        return pauses;
    }

    // A task not ready after all pauses waits for something the clock cannot bring, so running it
    // could block. The EXPECT has then failed the test already, and the returned error just ends
    // the call.
    std::expected<void, DesktopTunnel::StartError> finish(
        QCoro::Task<std::expected<void, DesktopTunnel::StartError>>&& task) {
        drain();
        EXPECT_TRUE(task.isReady());
        if (!task.isReady()) return std::unexpected(TunnelFailure::notInstalled());
        return quelt::test::run(std::move(task));
    }

    // Returns after all pauses of the start have passed, so it suits starts that need no further
    // step from the test.
    std::expected<void, DesktopTunnel::StartError> start(const QString& config,
                                                         std::optional<QString> pinned, bool games,
                                                         bool keepOn) {
        return finish(tunnel.start(config, std::move(pinned), games, keepOn));
    }
};

inline TunnelError extensionError(qint64 code) {
    return TunnelError{TunnelError::extensionDomain(), code, QStringLiteral("описание")};
}

// The kind is checked before std::get, which throws on another alternative. A success gives false.
inline bool isNotInstalled(const std::expected<void, DesktopTunnel::StartError>& r) {
    return !r && std::holds_alternative<TunnelFailure>(r.error()) &&
           std::get<TunnelFailure>(r.error()) == TunnelFailure::notInstalled();
}

}  // namespace
