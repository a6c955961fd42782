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

struct Rig {
    std::shared_ptr<ScriptedTunnelPreferences> preferences =
        std::make_shared<ScriptedTunnelPreferences>();
    std::shared_ptr<ScriptedExtensionActivation> activation =
        std::make_shared<ScriptedExtensionActivation>();
    std::shared_ptr<quelt::VirtualTime> time = std::make_shared<quelt::VirtualTime>();
    DesktopTunnel tunnel{preferences, activation, time};
    int changes = 0;

    Rig() {
        tunnel.onChange = [this] { ++changes; };
    }

    // Makes the extension active, as a first activation at launch would.
    void makeReady() {
        auto waiting = tunnel.ensureExtension();
        activation->finish(ScriptedExtensionActivation::completed);
        ASSERT_TRUE(waiting.isReady());
        ASSERT_TRUE(quelt::test::run(std::move(waiting)));
        activation->submitted.clear();
    }

    void prepare() { quelt::test::run(tunnel.prepare()); }

    // Runs every pause the task sleeps on virtual time; returns how many.
    int drain() {
        int pauses = 0;
        while (time->advanceToNext()) ++pauses;
        return pauses;
    }

    std::expected<void, DesktopTunnel::StartError> finish(
        QCoro::Task<std::expected<void, DesktopTunnel::StartError>>&& task) {
        drain();
        EXPECT_TRUE(task.isReady());
        if (!task.isReady()) return std::unexpected(TunnelFailure::notInstalled());
        return quelt::test::run(std::move(task));
    }

    std::expected<void, DesktopTunnel::StartError> start(const QString& config,
                                                         std::optional<QString> pinned, bool games,
                                                         bool keepOn) {
        return finish(tunnel.start(config, std::move(pinned), games, keepOn));
    }
};

TunnelError extensionError(qint64 code) {
    return TunnelError{TunnelError::extensionDomain(), code, QStringLiteral("описание")};
}

bool isNotInstalled(const std::expected<void, DesktopTunnel::StartError>& r) {
    return !r && std::holds_alternative<TunnelFailure>(r.error()) &&
           std::get<TunnelFailure>(r.error()) == TunnelFailure::notInstalled();
}

}  // namespace

TEST(DesktopTunnel, MapsEveryRawStatus) {
    const std::vector<std::pair<int, Status>> table = {
        {-1, Status::off},          {0, Status::off},       {1, Status::off},
        {2, Status::connecting},    {3, Status::connected}, {4, Status::connecting},
        {5, Status::disconnecting}, {6, Status::off},       {7, Status::off},
        {1000, Status::off},
    };
    for (const auto& [raw, status] : table) {
        EXPECT_EQ(DesktopTunnel::statusFor(raw), status) << raw;
        // The same map applies to what a notification makes the controller read.
        Rig rig;
        auto saved = rig.preferences->addSaved(TunnelSession::disconnected);
        rig.prepare();
        const int before = rig.changes;
        saved->scripted().setStatus(raw);
        EXPECT_EQ(rig.tunnel.status(), status) << raw;
        EXPECT_EQ(rig.changes - before, status == Status::off ? 0 : 1) << raw;
    }
}

TEST(DesktopTunnel, NotificationWithoutChangeCallsNothing) {
    Rig rig;
    auto saved = rig.preferences->addSaved(TunnelSession::connecting);
    rig.prepare();
    ASSERT_EQ(rig.tunnel.status(), Status::connecting);
    const int before = rig.changes;
    saved->scripted().setStatus(TunnelSession::reasserting);  // still connecting
    EXPECT_EQ(rig.changes, before);
    saved->scripted().setStatus(TunnelSession::connected);
    EXPECT_EQ(rig.changes, before + 1);
}

TEST(DesktopTunnel, PrepareFindsTheOwnConfiguration) {
    struct Case {
        const char* name;
        std::function<void(ScriptedTunnelPreferences&)> script;
        Status status;
        int changes;
    };
    TunnelSettings otherProvider = ScriptedTunnelPreferences::ownSettings();
    otherProvider.providerBundleIdentifier = QStringLiteral("com.example.other");
    TunnelSettings notProvider = ScriptedTunnelPreferences::ownSettings();
    notProvider.tunnelProvider = false;
    const std::vector<Case> cases = {
        {"none", [](auto&) {}, Status::off, 1},
        // A status read that changes calls onChange, and prepare once more.
        {"saved and connected", [](auto& p) { p.addSaved(TunnelSession::connected); },
         Status::connected, 2},
        {"first of two wins",
         [](auto& p) {
             p.addSaved(TunnelSession::disconnecting);
             p.addSaved(TunnelSession::connected);
         },
         Status::disconnecting, 2},
        {"other providers skipped",
         [&](auto& p) {
             p.addSaved(otherProvider, TunnelSession::connected);
             p.addSaved(notProvider, TunnelSession::connected);
             p.addSaved(TunnelSession::connecting);
         },
         Status::connecting, 2},
        {"failed load counts as none",
         [](auto& p) {
             p.addSaved(TunnelSession::connected);
             p.loadError = TunnelError{TunnelError::vpnDomain(), 1, "x"};
         },
         Status::off, 1},
    };
    for (const auto& c : cases) {
        Rig rig;
        c.script(*rig.preferences);
        rig.prepare();
        EXPECT_EQ(rig.tunnel.status(), c.status) << c.name;
        EXPECT_EQ(rig.changes, c.changes) << c.name;
    }
}

TEST(DesktopTunnel, ConnectedSinceComesFromTheSession) {
    Rig rig;
    EXPECT_EQ(rig.tunnel.connectedSince(), std::nullopt);
    auto saved = rig.preferences->addSaved(TunnelSession::connected);
    rig.prepare();
    EXPECT_EQ(rig.tunnel.connectedSince(), std::nullopt);
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1'800'000'100, Qt::UTC);
    saved->scripted().setConnectedDate(at);
    EXPECT_EQ(rig.tunnel.connectedSince(), at);
    saved->hasSession = false;
    EXPECT_EQ(rig.tunnel.connectedSince(), std::nullopt);
}

TEST(DesktopTunnel, ActivationOutcomes) {
    struct Case {
        const char* name;
        std::function<void(ScriptedExtensionActivation&)> outcome;
        Install install;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"completed", [](auto& a) { a.finish(0); }, Install::ready(), true},
        {"after a reboot", [](auto& a) { a.finish(1); },
         Install::failed("Перезагрузи компьютер — подключение заработает после этого."), false},
        {"superseded", [](auto& a) { a.fail(TunnelError::extensionDomain(), 12, "d"); },
         Install::failed("Установку подключения отменили."), false},
        {"code 9", [](auto& a) { a.fail(TunnelError::extensionDomain(), 9, "d"); },
         Install::failed("Подключение не установилось (9)."), false},
    };
    for (const auto& c : cases) {
        Rig rig;
        std::vector<Install> seen;
        rig.tunnel.onChange = [&] { seen.push_back(rig.tunnel.install()); };
        auto waiting = rig.tunnel.ensureExtension();
        EXPECT_FALSE(waiting.isReady()) << c.name;
        EXPECT_EQ(rig.activation->submitted, QStringList{"app.quelt.mac.tunnel"}) << c.name;
        rig.activation->askApproval();
        EXPECT_FALSE(waiting.isReady()) << c.name;
        c.outcome(*rig.activation);
        ASSERT_TRUE(waiting.isReady()) << c.name;
        EXPECT_EQ(quelt::test::run(std::move(waiting)), c.ok) << c.name;
        EXPECT_EQ(rig.tunnel.install(), c.install) << c.name;
        const std::vector<Install> expected = {Install::installing(), Install::needsApproval(),
                                               c.install};
        EXPECT_EQ(seen, expected) << c.name;
    }
}

// An installed extension of another build is told as it is found and
// forgotten once the application's copy is active.
TEST(DesktopTunnel, AnUpdateIsDueUntilTheApplicationsCopyIsActive) {
    Rig rig;
    EXPECT_FALSE(rig.tunnel.updateDue());
    rig.tunnel.checkExtension();
    EXPECT_EQ(rig.activation->checks, 1);
    EXPECT_TRUE(rig.activation->submitted.isEmpty());
    rig.activation->tellUpdateDue(true);
    EXPECT_TRUE(rig.tunnel.updateDue());
    EXPECT_EQ(rig.changes, 1);
    rig.activation->tellUpdateDue(true);
    EXPECT_EQ(rig.changes, 1);
    rig.activation->tellUpdateDue(false);
    EXPECT_FALSE(rig.tunnel.updateDue());
    EXPECT_EQ(rig.changes, 2);
}

// The press that came before the request asked for it is the request's
// press: no second card. It counts for that one request only, and a stop
// of the user's own withdraws it.
TEST(DesktopTunnel, AnApprovalGivenAheadIsTheNextRequestsPressOnly) {
    Rig rig;
    rig.makeReady();
    rig.tunnel.approveAhead();
    EXPECT_EQ(rig.tunnel.install(), Install::unknown());
    auto first = rig.tunnel.ensureExtension();
    EXPECT_EQ(rig.activation->submitted, QStringList{"app.quelt.mac.tunnel"});
    rig.activation->askApproval();
    // The press went to the request at once; nothing waits for the user.
    EXPECT_EQ(rig.activation->submitted.size(), 2);
    EXPECT_EQ(rig.tunnel.install(), Install::installing());
    rig.activation->finish(ScriptedExtensionActivation::completed);
    ASSERT_TRUE(first.isReady());
    EXPECT_TRUE(quelt::test::run(std::move(first)));

    // A request that waits for the user's own press: only the request was
    // submitted.
    const auto waitsForThePress = [&rig] {
        const qsizetype before = rig.activation->submitted.size();
        auto waiting = rig.tunnel.ensureExtension();
        rig.activation->askApproval();
        EXPECT_EQ(rig.activation->submitted.size(), before + 1);
        EXPECT_EQ(rig.tunnel.install(), Install::needsApproval());
        rig.tunnel.cancelInstall();
        EXPECT_FALSE(quelt::test::run(std::move(waiting)));
    };
    // The next request asks the user again.
    rig.tunnel.cancelInstall();
    waitsForThePress();
    // Given, then withdrawn by the user's stop.
    rig.tunnel.approveAhead();
    rig.tunnel.stop();
    waitsForThePress();
}

TEST(DesktopTunnel, StartFailsWhenTheActivationDoesNot) {
    Rig rig;
    auto task = rig.tunnel.start("{}", std::nullopt, false, false);
    rig.activation->finish(ScriptedExtensionActivation::willCompleteAfterReboot);
    EXPECT_TRUE(isNotInstalled(rig.finish(std::move(task))));
    EXPECT_EQ(rig.tunnel.install(),
              Install::failed("Перезагрузи компьютер — подключение заработает после этого."));
    // Nothing reached the preferences.
    EXPECT_EQ(rig.preferences->journal(), QStringList{});
    // From failed, the next start submits a new request.
    auto again = rig.tunnel.start("{}", std::nullopt, false, false);
    EXPECT_EQ(rig.activation->submitted.size(), 2);
    rig.activation->finish(ScriptedExtensionActivation::completed);
    EXPECT_TRUE(rig.finish(std::move(again)).has_value());
}

TEST(DesktopTunnel, TwoStartsDuringActivationShareOneRequest) {
    Rig rig;
    auto first = rig.tunnel.start("{\"a\":1}", std::nullopt, false, false);
    auto second = rig.tunnel.start("{\"a\":2}", std::nullopt, false, false);
    EXPECT_EQ(rig.activation->submitted, QStringList{"app.quelt.mac.tunnel"});
    EXPECT_EQ(rig.tunnel.install(), Install::installing());
    rig.activation->finish(ScriptedExtensionActivation::completed);
    EXPECT_TRUE(rig.finish(std::move(first)).has_value());
    EXPECT_TRUE(rig.finish(std::move(second)).has_value());
    // Both went on, in the order they arrived.
    const QStringList starts = rig.preferences->journal().filter(QStringLiteral("start "));
    EXPECT_EQ(starts, (QStringList{"start config={\"a\":1} pinned= games=0",
                                   "start config={\"a\":2} pinned= games=0"}));
}

TEST(DesktopTunnel, CancelInstallFailsEveryWaiterAndALateApprovalStillCounts) {
    Rig rig;
    auto first = rig.tunnel.start("{}", std::nullopt, false, false);
    auto second = rig.tunnel.start("{}", std::nullopt, false, false);
    rig.activation->askApproval();
    EXPECT_EQ(rig.tunnel.install(), Install::needsApproval());
    rig.tunnel.cancelInstall();
    EXPECT_EQ(rig.tunnel.install(), Install::unknown());
    EXPECT_TRUE(isNotInstalled(rig.finish(std::move(first))));
    EXPECT_TRUE(isNotInstalled(rig.finish(std::move(second))));

    const int before = rig.changes;
    rig.activation->finish(ScriptedExtensionActivation::completed);
    EXPECT_EQ(rig.tunnel.install(), Install::ready());
    EXPECT_EQ(rig.changes, before + 1);
    // Ready now: a start submits nothing.
    EXPECT_TRUE(rig.start("{}", std::nullopt, false, false).has_value());
    EXPECT_EQ(rig.activation->submitted.size(), 1);
}

TEST(DesktopTunnel, CancelFromInsideTheInstallingChangeEndsTheWait) {
    Rig rig;
    rig.tunnel.onChange = [&] {
        if (rig.tunnel.install() == Install::installing()) rig.tunnel.cancelInstall();
    };
    auto task = rig.tunnel.ensureExtension();
    ASSERT_TRUE(task.isReady());
    EXPECT_FALSE(quelt::test::run(std::move(task)));
    EXPECT_EQ(rig.tunnel.install(), Install::unknown());
}

TEST(DesktopTunnel, FailedActivationIsLogged) {
    static QStringList lines;
    lines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (type == QtCriticalMsg)
                lines.append(QString::fromUtf8(context.category) + " | " + message);
        });
    Rig rig;
    auto task = rig.tunnel.ensureExtension();
    rig.activation->fail(TunnelError::extensionDomain(), 13, "Authorization is required");
    qInstallMessageHandler(previous);
    EXPECT_FALSE(quelt::test::run(std::move(task)));
    EXPECT_EQ(lines, QStringList{"app.quelt.mac.tunnel | расширение не встало: "
                                 "OSSystemExtensionErrorDomain 13 Authorization is required"});
}

TEST(DesktopTunnel, WordsForActivationErrors) {
    const std::vector<std::pair<TunnelError, QString>> table = {
        {TunnelError{"NSCocoaErrorDomain", 12, "x"}, "Подключение не установилось."},
        {TunnelError{TunnelError::vpnDomain(), 3, "x"}, "Подключение не установилось."},
        {extensionError(11), "Установку подключения отменили."},
        {extensionError(12), "Установку подключения отменили."},
        {extensionError(13), "Система не дала разрешения. Попробуй ещё раз."},
        {TunnelError{ServiceActivation::serviceDomain(), 3, "Ядро подключения не найдено."},
         "Ядро подключения не найдено."},
        {TunnelError{ServiceActivation::serviceDomain(), 8, " "}, "Подключение не установилось."},
        {extensionError(3), "Перенеси Vesk в папку «Программы» и открой оттуда."},
        {extensionError(9), "Подключение не установилось (9)."},
        {extensionError(-4), "Подключение не установилось (-4)."},
    };
    for (const auto& [error, text] : table)
        EXPECT_EQ(DesktopTunnel::words(error), text) << error.domain.toStdString() << error.code;
}

// The service can come up while the activation decides that the user must
// start it by hand: the status change that tells so comes before the
// failure it would end. A failure in the service's own words is followed by
// one look at the service; any other failure is not.
TEST(DesktopTunnel, AFailureInTheServicesWordsIsFollowedByALookAtTheService) {
    struct Case {
        const char* name;
        TunnelError error;
        int looks;
    };
    const Case cases[] = {
        {"to be started by hand",
         {ServiceActivation::serviceDomain(), 8,
          "Служба подключения установлена, но systemd здесь не запускает её."},
         1},
        {"the extension's own error", extensionError(TunnelError::requestCanceled), 0},
        {"the service's error without words", {ServiceActivation::serviceDomain(), 8, " "}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        auto waiting = rig.tunnel.ensureExtension();
        rig.activation->fail(c.error.domain, c.error.code, c.error.description);
        ASSERT_TRUE(waiting.isReady());
        EXPECT_FALSE(quelt::test::run(std::move(waiting)));
        EXPECT_EQ(rig.activation->checks, c.looks);
        if (c.looks == 0) continue;
        // The look found the service answering: the failure ends.
        rig.activation->finish();
        EXPECT_TRUE(rig.tunnel.install().isReady());
    }
}

TEST(DesktopTunnel, ARefusedInstallationOfTheServiceIsToldInItsOwnWords) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        std::optional<int> code;  // the approved installation's exit code
        QString text;
    };
    const Case cases[] = {
        {3, "Ядро подключения не найдено. Установи Xray и попробуй ещё раз."},
        {5, "Служба подключения рядом с Vesk не от этой версии Vesk. Переустанови Vesk."},
        {9, "Служба подключения не установилась (код 9). Попробуй ещё раз."},
        {6,
         "Ядро подключения небезопасно: его может подменить не только администратор. Установи "
         "Xray от имени root в /usr/local/bin и попробуй ещё раз."},
        {std::nullopt,
         "Для установки подключения нужен pkexec: установи пакет pkexec и попробуй ещё раз."},
        {126, "Установку подключения отменили."},
        {127, "Система не дала разрешения. Попробуй ещё раз."},
    };
    for (const Case& c : cases) {
        // No service answers on the socket: the installation is asked for.
        auto activation = std::make_shared<ServiceActivation>(dir.filePath("none.sock"));
        activation->setServiceProgram(dir.filePath("vesk-tunneld"));
        activation->setCoreLookup([](const QString&) { return true; });
        activation->setInstaller(
            [code = c.code](QString, QString) -> QCoro::Task<std::optional<int>> {
                co_return code;
            });
        auto preferences = std::make_shared<ScriptedTunnelPreferences>();
        DesktopTunnel tunnel{preferences, activation, std::make_shared<quelt::VirtualTime>()};
        auto task = tunnel.start("{}", std::nullopt, false, false);
        // The dialog opens only on the user's press.
        ASSERT_TRUE(quelt::test::waitFor(
            [&] {
                if (task.isReady()) return true;
                if (tunnel.install().kind() == Install::Kind::needsApproval && !tunnel.promptOpen())
                    tunnel.promptInstall();
                return false;
            },
            30000))
            << c.text.toStdString();
        EXPECT_TRUE(isNotInstalled(quelt::test::run(std::move(task)))) << c.text.toStdString();
        EXPECT_EQ(tunnel.install(), Install::failed(c.text));
        EXPECT_FALSE(tunnel.promptOpen()) << c.text.toStdString();
        EXPECT_EQ(preferences->journal(), QStringList{}) << "nothing started";
    }
}

TEST(DesktopTunnel, FirstStartMakesTheConfigurationFromTheTable) {
    Rig rig;
    rig.makeReady();
    rig.prepare();
    ASSERT_TRUE(rig.start("{\"log\":{}}", QStringLiteral("de-1"), true, true).has_value());
    EXPECT_EQ(
        rig.preferences->journal(),
        (QStringList{"loadAll", "makeNew", "save onDemand=1 rules=1", "loadBack onDemand=1 rules=1",
                     "start config={\"log\":{}} pinned=de-1 games=1"}));
    ASSERT_EQ(rig.preferences->saved().size(), 1);
    TunnelSettings expected;
    expected.tunnelProvider = true;
    expected.providerBundleIdentifier = "app.quelt.mac.tunnel";
    expected.serverAddress = "Vesk";
    expected.disconnectOnSleep = false;
    expected.localizedDescription = "Vesk";
    expected.enabled = true;
    expected.onDemandEnabled = true;
    expected.onDemandRules = {TunnelSettings::OnDemandRule::connect};
    EXPECT_EQ(rig.preferences->saved().first()->stored(), expected);
    const auto& options = rig.preferences->saved().first()->scripted().lastStartOptions();
    EXPECT_EQ(options, (quelt::TunnelWire::StartOptions{"{\"log\":{}}", "de-1", "1"}));
}

TEST(DesktopTunnel, StartReusesAndRebuildsTheSavedConfiguration) {
    Rig rig;
    rig.makeReady();
    TunnelSettings odd = ScriptedTunnelPreferences::ownSettings();
    odd.disconnectOnSleep = true;
    odd.localizedDescription = "Old";
    odd.serverAddress = "old.example";
    odd.enabled = false;
    auto saved = rig.preferences->addSaved(odd, TunnelSession::disconnected);
    rig.prepare();
    rig.preferences->journal().clear();
    ASSERT_TRUE(rig.start("{}", std::nullopt, false, false).has_value());
    EXPECT_EQ(rig.preferences->journal(),
              (QStringList{"save onDemand=0 rules=0", "loadBack onDemand=0 rules=0",
                           "start config={} pinned= games=0"}));
    EXPECT_EQ(saved->stored()->localizedDescription, "Vesk");
    EXPECT_EQ(saved->stored()->serverAddress, "Vesk");
    EXPECT_FALSE(saved->stored()->disconnectOnSleep);
    EXPECT_TRUE(saved->stored()->enabled);
    EXPECT_EQ(rig.preferences->made().size(), 0);
}

TEST(DesktopTunnel, RestartWhileReasserting) {
    Rig rig;
    rig.makeReady();
    auto saved = rig.preferences->addSaved(TunnelSession::reasserting);
    saved->scripted().scriptAfterStop({5, 5, 1});
    rig.prepare();
    rig.preferences->journal().clear();
    auto task = rig.tunnel.start("{}", std::nullopt, false, false);
    EXPECT_EQ(rig.drain(), 2);  // two reads found it stopping, the third stopped
    ASSERT_TRUE(rig.finish(std::move(task)).has_value());
    // Stopped for the restart, so the service's lock stands until the start.
    EXPECT_EQ(rig.preferences->journal(),
              (QStringList{"save onDemand=0 rules=0", "loadBack onDemand=0 rules=0",
                           "stop for a restart", "start config={} pinned= games=0"}));
}

TEST(DesktopTunnel, RestartWithKeepOnWhileConnected) {
    Rig rig;
    rig.makeReady();
    auto saved = rig.preferences->addSaved(TunnelSession::connected);
    saved->scripted().scriptAfterStop({5, 1});
    rig.prepare();
    rig.preferences->journal().clear();
    const double t0 = rig.time->monotonic();
    ASSERT_TRUE(rig.start("{}", QStringLiteral("fi-1"), true, true).has_value());
    EXPECT_NEAR(rig.time->monotonic() - t0, 0.1, 1e-9);
    // The keep-on rule is never switched off for the restart: that save
    // would give back the network the restart's stop holds.
    EXPECT_EQ(rig.preferences->journal(),
              (QStringList{"save onDemand=1 rules=1", "loadBack onDemand=1 rules=1",
                           "stop for a restart", "start config={} pinned=fi-1 games=1"}));
    EXPECT_TRUE(saved->stored()->onDemandEnabled);
}

TEST(DesktopTunnel, ASessionStuckStoppingGetsEightySleepsThenTheStart) {
    Rig rig;
    rig.makeReady();
    auto saved = rig.preferences->addSaved(TunnelSession::connected);
    saved->scripted().scriptAfterStop({5});
    rig.prepare();
    const int readsBefore = saved->scripted().statusReads();
    const double t0 = rig.time->monotonic();
    auto task = rig.tunnel.start("{}", std::nullopt, false, false);
    EXPECT_EQ(saved->scripted().starts(), 0);
    EXPECT_EQ(rig.drain(), 80);
    EXPECT_NEAR(rig.time->monotonic() - t0, 8.0, 1e-9);
    ASSERT_TRUE(rig.finish(std::move(task)).has_value());
    // One read decides on the restart, 80 wait for the stop, one follows the start.
    EXPECT_EQ(saved->scripted().statusReads() - readsBefore, 1 + 80 + 1);
    EXPECT_EQ(saved->scripted().starts(), 1);
    const auto& options = saved->scripted().lastStartOptions();
    EXPECT_EQ(options, (quelt::TunnelWire::StartOptions{"{}", QString(""), "0"}));
}

TEST(DesktopTunnel, StartWhileDisconnectingDoesNotWait) {
    Rig rig;
    rig.makeReady();
    auto saved = rig.preferences->addSaved(TunnelSession::disconnecting);
    rig.prepare();
    rig.preferences->journal().clear();
    auto task = rig.tunnel.start("{}", std::nullopt, false, false);
    EXPECT_TRUE(task.isReady());
    EXPECT_EQ(rig.drain(), 0);
    ASSERT_TRUE(rig.finish(std::move(task)).has_value());
    EXPECT_EQ(saved->scripted().stops(), 0);
}

TEST(DesktopTunnel, StartFailures) {
    const TunnelError readWrite{TunnelError::vpnDomain(), 5, "config"};
    const TunnelError refused{TunnelError::vpnDomain(), 1, "refused"};
    struct Case {
        const char* name;
        std::function<void(ScriptedTunnelConfiguration&)> script;
        std::optional<TunnelError> error;  // nothing: notInstalled
        bool kept;                         // the configuration became the controller's
    };
    const std::vector<Case> cases = {
        {"save", [&](auto& c) { c.saveError = readWrite; }, readWrite, false},
        {"load back", [&](auto& c) { c.loadError = readWrite; }, readWrite, false},
        {"start refused", [&](auto& c) { c.scripted().startError = refused; }, refused, true},
        {"no tunnel session", [](auto& c) { c.hasSession = false; }, std::nullopt, true},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.makeReady();
        rig.prepare();  // nothing saved: the start makes the configuration
        rig.preferences->onMakeNew = c.script;
        const auto result = rig.start("{}", std::nullopt, false, false);
        ASSERT_FALSE(result.has_value()) << c.name;
        if (c.error) {
            ASSERT_TRUE(std::holds_alternative<TunnelError>(result.error())) << c.name;
            EXPECT_EQ(std::get<TunnelError>(result.error()), *c.error) << c.name;
        } else {
            EXPECT_TRUE(isNotInstalled(result)) << c.name;
        }
        auto made = rig.preferences->made().first();
        made->hasSession = true;
        made->scripted().setStatus(TunnelSession::connected);
        // A kept configuration is followed; one that was not is not.
        EXPECT_EQ(rig.tunnel.status(), c.kept ? Status::connected : Status::off) << c.name;
    }
}

TEST(DesktopTunnel, ASaveFailureBeforeARestartLeavesTheTunnelRunning) {
    const TunnelError readWrite{TunnelError::vpnDomain(), 5, "config"};
    Rig rig;
    rig.makeReady();
    auto saved = rig.preferences->addSaved(TunnelSession::connected);
    saved->scripted().scriptAfterStop({1});
    rig.prepare();
    saved->saveScript = {readWrite};
    const auto result = rig.start("{}", std::nullopt, false, true);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(std::get<TunnelError>(result.error()), readWrite);
    EXPECT_EQ(saved->scripted().stops(), 0);
    EXPECT_EQ(saved->scripted().starts(), 0);
}

// Which stop the controller sends: only the user's gives the network back;
// a restart's (the model's reconnect, a start over a running tunnel) keeps
// the service's lock standing and leaves the keep-on rule as saved.
TEST(DesktopTunnel, OnlyTheUsersStopGivesTheNetworkBack) {
    struct Case {
        const char* what;
        bool keepOn;
        std::function<void(Rig&)> act;
        QStringList journal;
    };
    const std::vector<Case> cases = {
        {"the user's stop, kept on",
         true,
         [](Rig& r) { r.tunnel.stop(); },
         {"save onDemand=0 rules=0", "stop"}},
        {"the user's stop", false, [](Rig& r) { r.tunnel.stop(); }, {"stop"}},
        {"a reconnect's stop, kept on",
         true,
         [](Rig& r) { r.tunnel.stopForRestart(); },
         {"stop for a restart"}},
        {"a reconnect's stop",
         false,
         [](Rig& r) { r.tunnel.stopForRestart(); },
         {"stop for a restart"}},
        {"a start over the running tunnel, kept on",
         true,
         [](Rig& r) { ASSERT_TRUE(r.start("{}", std::nullopt, false, true).has_value()); },
         {"save onDemand=1 rules=1", "loadBack onDemand=1 rules=1", "stop for a restart",
          "start config={} pinned= games=0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.makeReady();
        TunnelSettings s = ScriptedTunnelPreferences::ownSettings();
        DesktopTunnel::applyKeepOn(c.keepOn, s);
        auto saved = rig.preferences->addSaved(s, TunnelSession::connected);
        saved->scripted().scriptAfterStop({TunnelSession::disconnected});
        rig.prepare();
        rig.preferences->journal().clear();
        c.act(rig);
        quelt::test::settle();
        EXPECT_EQ(rig.preferences->journal(), c.journal);
    }
}

TEST(DesktopTunnel, StopSavesTheSwitchedOffRuleFirst) {
    {
        Rig rig;
        rig.tunnel.stop();  // no configuration: nothing at all
        EXPECT_EQ(rig.preferences->journal(), QStringList{});
    }
    struct Case {
        bool onDemand;
        QStringList journal;
    };
    const std::vector<Case> cases = {
        {true, {"save onDemand=0 rules=0", "stop"}},
        {false, {"stop"}},
    };
    for (const auto& c : cases) {
        Rig rig;
        TunnelSettings s = ScriptedTunnelPreferences::ownSettings();
        DesktopTunnel::applyKeepOn(c.onDemand, s);
        auto saved = rig.preferences->addSaved(s, TunnelSession::connected);
        saved->scripted().scriptAfterStop({TunnelSession::disconnecting});
        saved->saveError = TunnelError{TunnelError::vpnDomain(), 5, "x"};  // ignored
        rig.prepare();
        rig.preferences->journal().clear();
        rig.tunnel.stop();
        EXPECT_EQ(rig.preferences->journal(), c.journal) << c.onDemand;
        // The status is read after the stop request.
        EXPECT_EQ(rig.tunnel.status(), Status::disconnecting) << c.onDemand;
    }
}

TEST(DesktopTunnel, SetKeepOnSavesAConnectRuleOnlyWhileNotOff) {
    {
        Rig rig;
        quelt::test::run(rig.tunnel.setKeepOn(true));
        EXPECT_EQ(rig.preferences->journal(), QStringList{});
    }
    struct Case {
        int status;
        bool on;
        QString snapshot;
    };
    const std::vector<Case> cases = {
        {TunnelSession::disconnected, true, "onDemand=0 rules=0"},
        {TunnelSession::connected, true, "onDemand=1 rules=1"},
        {TunnelSession::connecting, true, "onDemand=1 rules=1"},
        {TunnelSession::connected, false, "onDemand=0 rules=0"},
    };
    for (const auto& c : cases) {
        Rig rig;
        auto saved = rig.preferences->addSaved(c.status);
        saved->loadError = TunnelError{TunnelError::vpnDomain(), 5, "x"};  // ignored
        rig.prepare();
        rig.preferences->journal().clear();
        quelt::test::run(rig.tunnel.setKeepOn(c.on));
        EXPECT_EQ(rig.preferences->journal(),
                  (QStringList{"save " + c.snapshot, "loadBack " + c.snapshot}))
            << c.status << c.on;
    }
}

TEST(DesktopTunnel, ObservatoryAsksOnlyAConnectedTunnel) {
    const QByteArray answer = R"({"observatory":{"de-1":{"alive":true,"ms":41.7}}})";
    {
        Rig rig;
        auto saved = rig.preferences->addSaved(TunnelSession::connecting);
        saved->scripted().answers.insert(CoreObservation::request(), answer);
        rig.prepare();
        rig.preferences->journal().clear();
        EXPECT_EQ(quelt::test::run(rig.tunnel.observatory()), std::nullopt);
        EXPECT_EQ(rig.preferences->journal(), QStringList{});
    }
    {
        Rig rig;
        auto saved = rig.preferences->addSaved(TunnelSession::connected);
        saved->scripted().answers.insert(CoreObservation::request(), answer);
        rig.prepare();
        rig.preferences->journal().clear();
        const auto seen = quelt::test::run(rig.tunnel.observatory());
        ASSERT_TRUE(seen.has_value());
        EXPECT_EQ(seen->entrances.value("de-1").ms, 41);
        EXPECT_EQ(rig.preferences->journal(), QStringList{R"(message {"ask":"observatory"})"});
        EXPECT_EQ(CoreObservation::request().size(), 21);
        // A refused message gives nothing.
        saved->scripted().answers.clear();
        EXPECT_EQ(quelt::test::run(rig.tunnel.observatory()), std::nullopt);
        // So does a configuration without a tunnel session.
        saved->hasSession = false;
        EXPECT_EQ(quelt::test::run(rig.tunnel.observatory()), std::nullopt);
    }
}
