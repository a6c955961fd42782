// The connect road: what a press starts and with what, how a start fails and
// says why, and a disconnect or a toggle that comes in the middle of it.
#include "ConnectionModelFixture.h"

#include "vpn/ServiceActivation.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

TEST_F(ConnectionModelTest, NoSetupConnectsNothing) {
    make();
    EXPECT_EQ(model->fullPhase(), Phase::noSetup());
    EXPECT_EQ(model->word(), std::nullopt);
    EXPECT_TRUE(model->setup()->needsSetup());
    model->connect();
    EXPECT_EQ(model->fullPhase(), Phase::noSetup());
    EXPECT_TRUE(activation->submitted.isEmpty());
    EXPECT_EQ(starts(), QStringList{});
}

TEST_F(ConnectionModelTest, UpdateFirstTakesTheRequestOver) {
    make();
    addSetup();
    bool asked = false;
    model->updateFirst = [&] { return asked = true; };
    model->connect();
    EXPECT_TRUE(asked);
    EXPECT_EQ(model->fullPhase(), Phase::off());
    EXPECT_TRUE(activation->submitted.isEmpty());
}

// The configuration is read from its file at every start: one changed by
// hand since it was stored is what the tunnel gets, with nothing else done.
TEST_F(ConnectionModelTest, AStartCarriesTheConfigurationAsItsFileHoldsItNow) {
    make();
    addSetup();
    makeReady();
    QFile file(model->setup()->profile().configPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonObject edited = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    edited.insert(u"log"_s, QJsonObject{{u"loglevel"_s, u"debug"_s}});
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(edited).toJson(QJsonDocument::Compact));
    file.close();

    model->connect();
    ASSERT_EQ(starts().size(), 1);
    EXPECT_TRUE(starts().first().contains(u"\"log\":{\"loglevel\":\"debug\"}"_s))
        << starts().first().toStdString();
}

// A kept-on tunnel whose firewall cannot be written is held closed by the
// service, which says why with its status: the panel shows that sentence
// while it holds, and drops it (and only it) once the tunnel is up.
TEST_F(ConnectionModelTest, TheServicesReasonForAClosedNetworkIsTheNoteWhileItHolds) {
    make();
    addSetup();
    makeReady();
    exits = {TunnelExit{u"de"_s, 42}};
    const QString held =
        u"Подключение закрыто: брандмауэр nftables не записывается, пробую снова."_s;
    model->connect();
    session().setStatus(2);
    session().setReason(held);
    EXPECT_EQ(model->fullPhase(), Phase::starting());
    EXPECT_EQ(model->trouble(), std::optional(held));
    session().setReason(std::nullopt);
    EXPECT_EQ(model->trouble(), std::nullopt);
    session().setStatus(3);
    EXPECT_EQ(model->fullPhase(), Phase::on({u"de"_s, 42}));
    EXPECT_EQ(model->trouble(), std::nullopt);
}

TEST(ConnectionModelStart, FailureTable) {
    struct Case {
        const char* name;
        std::function<void(ScriptedTunnelConfiguration&)> script;  // nothing: not activated
        Phase phase;
        std::optional<QString> trouble = std::nullopt;  // the line under the status
    };
    const std::vector<Case> cases = {
        {"save refused",
         [](auto& c) {
             c.saveError = TunnelError{TunnelError::vpnDomain(), 4, u"x"_s};
         },
         Phase::failed(u"Не подключилось"_s),
         u"Служба подключения не приняла запуск. Подключись ещё раз — Vesk проверит её заново."_s},
        {"configuration unreadable",
         [](auto& c) {
             c.saveError = TunnelError{TunnelError::vpnDomain(), 5, u"x"_s};
         },
         Phase::off()},
        {"start refused",
         [](auto& c) {
             c.scripted().startError = TunnelError{TunnelError::vpnDomain(), 1, u"x"_s};
         },
         Phase::failed(u"Не подключилось"_s),
         u"Служба подключения не приняла запуск. Подключись ещё раз — Vesk проверит её заново."_s},
        {"start refused by the tunnel service in its words",
         [](auto& c) {
             c.scripted().startError =
                 TunnelError{vesk::platform::ServiceActivation::serviceDomain(), 3,
                             u"Ядро подключения не найдено. Установи Xray и попробуй ещё раз."_s};
         },
         Phase::failed(u"Не подключилось"_s),
         u"Ядро подключения не найдено. Установи Xray и попробуй ещё раз."_s},
        {"start refused by the tunnel service without words",
         [](auto& c) {
             c.scripted().startError =
                 TunnelError{vesk::platform::ServiceActivation::serviceDomain(), 5, u""_s};
         },
         Phase::failed(u"Не подключилось"_s),
         u"Служба подключения не приняла запуск. Подключись ещё раз — Vesk проверит её заново."_s},
        // A sentence is not a status word (the booster's connection button
        // shows that word): it goes under the status line.
        {"needs a reboot", nullptr, Phase::failed(u"Не подключилось"_s),
         u"Перезагрузи компьютер — подключение заработает после этого."_s},
    };
    for (const auto& c : cases) {
        ModelRig t;
        t.setUp();
        t.make();
        t.addSetup();
        if (c.script) {
            t.makeReady();
            t.preferences->onMakeNew = c.script;
        }
        t.model->connect();
        if (!c.script) t.activation->finish(ScriptedExtensionActivation::willCompleteAfterReboot);
        EXPECT_EQ(t.model->fullPhase(), c.phase) << c.name;
        EXPECT_EQ(t.model->word(), c.phase.kind() == Kind::off ? u"Включить"_s : c.phase.failure())
            << c.name;
        EXPECT_EQ(t.model->trouble(), c.trouble) << c.name;
        t.tearDown();
    }
}

TEST_F(ConnectionModelTest, ToggleWhileApprovingGivesOffAndTheStartFails) {
    make();
    addSetup();
    model->toggle();
    activation->askApproval();
    ASSERT_EQ(model->fullPhase(), Phase::approving());
    EXPECT_EQ(model->word(), u"Жду разрешения"_s);
    model->toggle();
    EXPECT_EQ(model->fullPhase(), Phase::off());
    EXPECT_EQ(model->tunnel().install(), DesktopTunnel::Install::unknown());
    // A late approval starts nothing.
    activation->finish(0);
    EXPECT_EQ(starts(), QStringList{});
    EXPECT_EQ(model->fullPhase(), Phase::off());
}

TEST_F(ConnectionModelTest, DisconnectDuringTheRefreshNeverStartsTheTunnel) {
    service.script = {document(u"main"_s, false)};  // stored without a configuration
    make();
    addSetup();
    ASSERT_FALSE(model->setup()->profile().config().has_value());
    makeReady();
    service.hold();
    model->connect();
    EXPECT_EQ(model->fullPhase(), Phase::starting());
    model->disconnect();
    service.open();
    ASSERT_TRUE(quelt::test::waitFor([&] { return !model->setup()->profile().isRefreshing(); }));
    EXPECT_TRUE(model->setup()->profile().config().has_value());
    EXPECT_EQ(starts(), QStringList{});
    EXPECT_EQ(model->fullPhase(), Phase::off());
}

TEST_F(ConnectionModelTest, AStartThatSucceedsAfterADisconnectIsStopped) {
    make();
    addSetup();
    model->connect();  // waits for the activation
    model->disconnect();
    EXPECT_EQ(model->fullPhase(), Phase::off());
    activation->finish(0);  // the waiting start goes on
    ASSERT_EQ(starts().size(), 1);
    EXPECT_EQ(preferences->journal().last(), u"stop"_s);
    EXPECT_EQ(model->fullPhase(), Phase::off());
}

TEST_F(ConnectionModelTest, DisconnectDuringTheReconnectPauseKeepsTheTunnelDown) {
    make();
    addSetup();
    makeReady();
    bringUp();
    model->setGames(false);  // a new value while on reconnects
    session().setStatus(1);
    time->advance(0.5);
    model->disconnect();
    time->advance(2);
    EXPECT_EQ(starts().size(), 1);
    EXPECT_EQ(model->fullPhase(), Phase::off());
}

TEST_F(ConnectionModelTest, ReconnectRestartsAfterThePause) {
    make();
    addSetup();
    makeReady();
    bringUp();
    model->setGames(false);  // a new value while on reconnects
    EXPECT_EQ(stops(), 1);
    session().setStatus(1);
    time->advance(1.19);
    EXPECT_EQ(starts().size(), 1);
    time->advance(0.01);
    ASSERT_EQ(starts().size(), 2);
    EXPECT_TRUE(starts().last().endsWith(u"games=0"_s));
    EXPECT_EQ(defaults->value(u"games.on"_s), QVariant(false));
    // The same value again neither stores nor reconnects.
    defaults->remove(u"games.on"_s);
    model->setGames(false);
    EXPECT_FALSE(defaults->contains(u"games.on"_s));
}
