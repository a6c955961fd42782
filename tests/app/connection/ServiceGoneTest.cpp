// The tunnel service stopped and its program removed by hand while the
// application runs, then put back: every press finds the truth again. With
// the service gone the press brings the approval card (what the activation
// finds), never «Служба подключения не отвечает.» for ever; with it back,
// the next press starts the tunnel on it.
#include "StandInService.h"
#include "TestSupport.h"
#include "Wait.h"

#include "base/VirtualTime.h"
#include "connection/DesktopTunnel.h"
#include "tunnel/TunnelWire.h"
#include "vpn/ServiceActivation.h"
#include "vpn/ServiceTunnelPreferences.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vesk::servicegone {
namespace {

using namespace Qt::StringLiterals;
using quelt::test::waitFor;
namespace Wire = quelt::TunnelWire;
using Operation = Wire::Operation;

// A service of a known build speaking the wire: it tells its version,
// keeps the one configuration saved, accepts every start and tells its
// status to watchers.
class WireService {
public:
    WireService(const QString& socket, const QString& build) : service_(socket) {
        service_.answerVersion(build);
        service_.answer(Operation::load, [this](const QJsonObject&) {
            return Wire::loadAnswer(saved_ ? QList{*saved_} : QList<Wire::Settings>{});
        });
        service_.answer(Operation::save, [this](const QJsonObject& request) {
            if (const auto settings = Wire::settingsOf(request)) saved_ = *settings;
            return Wire::accepted();
        });
        service_.answer(Operation::watch,
                        Wire::statusEvent({Wire::Status::disconnected, std::nullopt}));
        service_.otherwise(Wire::accepted());
    }
    bool isListening() const { return service_.isListening(); }
    int starts() const { return service_.asked(Operation::start); }

private:
    quelt::test::StandInService service_;
    std::optional<Wire::Settings> saved_;
};

// A machine whose service program lies beside the application: the
// tunnel controller over the real activation and preferences at a socket of
// its own, which a WireService may serve.
struct Machine {
    Machine() {
        socket = dir.filePath(u"run/tunnel.sock"_s);
        const QString bundled = dir.filePath(u"Vesk/vesk-tunneld"_s);
        build = quelt::test::placeServiceProgram(bundled);
        activation = std::make_shared<platform::ServiceActivation>(socket);
        activation->setServiceProgram(bundled);
        activation->setInstalledProgram(dir.filePath(u"libexec/vesk/vesk-tunneld"_s));
        activation->setCoreLookup([](const QString&) { return true; });
        activation->setSystemdFolder(dir.filePath(u"no-systemd"_s));
        QObject::connect(activation.get(), &platform::ExtensionActivation::needsApproval,
                         [this] { ++cards; });
        tunnel = std::make_unique<DesktopTunnel>(
            std::make_shared<platform::ServiceTunnelPreferences>(socket), activation,
            std::make_shared<quelt::VirtualTime>(QDateTime::currentDateTimeUtc()));
    }

    // A press of the power button whose start is left running; its outcome
    // lands in `outcome`.
    void pressAndGoOn() {
        outcome.reset();
        [](Machine* m) -> QCoro::Task<void> {
            auto result = co_await m->tunnel->start(u"{}"_s, std::nullopt, false, false);
            m->outcome = std::move(result);
        }(this);
    }

    QTemporaryDir dir;
    QString socket;
    QString build;
    std::shared_ptr<platform::ServiceActivation> activation;
    std::unique_ptr<DesktopTunnel> tunnel;
    int cards = 0;
    std::optional<std::expected<void, DesktopTunnel::StartError>> outcome;
};

// The card shown because nothing served the socket goes by itself once
// the service comes (started by hand, or late): the start goes on without
// the user's press and without a password.
TEST(ServiceGone, TheCardGoesByItselfOnceTheServiceAnswers) {
    Machine machine;
    ASSERT_TRUE(machine.dir.isValid());
    quelt::test::run(machine.tunnel->prepare());
    machine.pressAndGoOn();
    ASSERT_TRUE(waitFor([&] { return machine.cards == 1; }));
    EXPECT_EQ(machine.tunnel->install().kind(), DesktopTunnel::Install::Kind::needsApproval);
    WireService service(machine.socket, machine.build);
    ASSERT_TRUE(service.isListening());
    ASSERT_TRUE(waitFor([&] { return machine.outcome.has_value(); }));
    EXPECT_TRUE(machine.outcome->has_value());
    EXPECT_EQ(service.starts(), 1);
    EXPECT_TRUE(machine.tunnel->install().isReady());
    EXPECT_EQ(machine.cards, 1);
}

TEST(ServiceGone, ARemovedServiceIsFoundAgainAtTheNextPressAndAgainOnceItIsBack) {
    Machine machine;
    ASSERT_TRUE(machine.dir.isValid());
    auto service = std::make_unique<WireService>(machine.socket, machine.build);
    ASSERT_TRUE(service->isListening());
    quelt::test::run(machine.tunnel->prepare());
    machine.pressAndGoOn();
    ASSERT_TRUE(waitFor([&] { return machine.outcome.has_value(); }));
    ASSERT_TRUE(machine.outcome->has_value());
    ASSERT_EQ(service->starts(), 1);
    ASSERT_TRUE(machine.tunnel->install().isReady());

    // Stopped, and its program removed: the next press asks the activation
    // again, which offers the installation.
    service.reset();
    machine.pressAndGoOn();
    ASSERT_TRUE(waitFor([&] { return machine.cards == 1; }));
    EXPECT_EQ(machine.tunnel->install().kind(), DesktopTunnel::Install::Kind::needsApproval);
    // The user stops waiting: the start ends, with no word of a service
    // that does not answer.
    machine.tunnel->cancelInstall();
    ASSERT_TRUE(waitFor([&] { return machine.outcome.has_value(); }));
    ASSERT_FALSE(machine.outcome->has_value());
    EXPECT_TRUE(std::holds_alternative<TunnelFailure>(machine.outcome->error()));

    // Put back and started: the next press starts the tunnel on it.
    service = std::make_unique<WireService>(machine.socket, machine.build);
    ASSERT_TRUE(service->isListening());
    machine.pressAndGoOn();
    ASSERT_TRUE(waitFor([&] { return machine.outcome.has_value(); }));
    EXPECT_TRUE(machine.outcome->has_value());
    EXPECT_EQ(service->starts(), 1);
    EXPECT_EQ(machine.cards, 1);
    EXPECT_TRUE(machine.tunnel->install().isReady());
}

}  // namespace
}  // namespace vesk::servicegone
