// Updates: installed silently only when nothing is in use, first on a
// connect, and checked at the user's request.
#include "AppDelegateFixture.h"

namespace {

TEST_F(AppDelegateTest, TimerInstallsSilentlyAndKeepsTheSetupFresh) {
    prepareUpdates = [](FakeUpdates& u) { u.ready = u"1.1.0"_s; };
    launchQuiet();
    conn->phase_ = Kind::on;
    idle.idle = 599;
    time->advance(60);
    settle();
    EXPECT_TRUE(updates->applies.isEmpty());  // connected and the user is here
    EXPECT_EQ(conn->freshChecks, 1);
    idle.idle = 600;
    time->advance(60);
    settle();
    EXPECT_EQ(updates->applies, QList<bool>{false});
    EXPECT_EQ(conn->freshChecks, 2);
    // Disconnected, the idle time does not matter.
    conn->phase_ = Kind::failed;
    idle.idle = 0;
    time->advance(60);
    settle();
    EXPECT_EQ(updates->applies, (QList<bool>{false, false}));
}

TEST_F(AppDelegateTest, NothingInstallsSilentlyWhileSomethingIsInUse) {
    prepareUpdates = [](FakeUpdates& u) { u.ready = u"1.1.0"_s; };
    launchQuiet();
    const auto quietMinute = [&] {
        time->advance(60);
        settle();
        return updates->applies.size();
    };
    conn->phase_ = Kind::starting;
    EXPECT_EQ(quietMinute(), 0);
    conn->phase_ = Kind::approving;
    EXPECT_EQ(quietMinute(), 0);
    conn->phase_ = Kind::off;
    ui->shown = true;
    EXPECT_EQ(quietMinute(), 0);
    ui->shown = false;
    delegate->showBooster();
    EXPECT_EQ(quietMinute(), 0);
    boosterWindow->close();
    settle();
    delegate->showCinema();
    cinema->visible = false;  // hidden, but it exists
    EXPECT_EQ(quietMinute(), 0);
    cinema->close();
    settle();
    updates->appliedVersion = u"1.1.0"_s;  // installed once already
    EXPECT_EQ(quietMinute(), 0);
    updates->appliedVersion = u"1.0.5"_s;
    EXPECT_EQ(quietMinute(), 1);
}

TEST_F(AppDelegateTest, ANewReadyUpdateIsConsideredAtOnce) {
    launchQuiet();
    updates->ready = u"1.1.0"_s;
    updates->onReady();
    settle();
    EXPECT_EQ(updates->applies, QList<bool>{false});
}

TEST_F(AppDelegateTest, ConnectInstallsFirstAndGoesOnWhenNothingInstalled) {
    prepareUpdates = [](FakeUpdates& u) { u.ready = u"1.1.0"_s; };
    launchQuiet();
    delegate->showCinema();  // the update before a connect does not mind the cinema
    conn->connect();
    settle();
    EXPECT_EQ(updates->applies, QList<bool>{true});
    EXPECT_EQ(conn->connects, 1);  // nothing was installed: the connect went on once
    EXPECT_EQ(journal.lines.filter(u"connect"_s),
              (QStringList{u"apply and connect"_s, u"connect"_s, u"connect: update first"_s}));

    // Installed: this program ends and the connect stops there.
    updates->installs = true;
    conn->connect();
    settle();
    EXPECT_EQ(updates->applies, (QList<bool>{true, true}));
    EXPECT_EQ(conn->connects, 1);
    // While the installation runs, further connects and timer firings wait.
    conn->connect();
    time->advance(60);
    settle();
    EXPECT_EQ(updates->applies.size(), 2);
}

TEST_F(AppDelegateTest, ConnectWithTheBoosterInViewSkipsTheUpdate) {
    prepareUpdates = [](FakeUpdates& u) { u.ready = u"1.1.0"_s; };
    launchQuiet();
    delegate->showBooster();
    conn->connect();
    settle();
    EXPECT_TRUE(updates->applies.isEmpty());
    EXPECT_EQ(conn->connects, 1);
}

TEST_F(AppDelegateTest, CheckOnRequestTellsWhatItFound) {
    launch();
    // Nothing new.
    quelt::test::run(delegate->installer()->checkUpdates());
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].first.title, u"Это последняя версия"_s);
    EXPECT_EQ(alerts[0].first.text, u"Vesk 1.0.0"_s);
    // No connection.
    updates->checkAnswer = u"нет связи с сервером"_s;
    quelt::test::run(delegate->installer()->checkUpdates());
    EXPECT_EQ(alerts[1].first.title, u"Обновление не проверилось"_s);
    EXPECT_EQ(alerts[1].first.text,
              u"Нет связи с сайтом Vesk (нет связи с сервером). Попробую сам позже."_s);
    // Ready (even one installed before): offered; "Позже" does nothing.
    updates->ready = u"1.1.0"_s;
    updates->appliedVersion = u"1.1.0"_s;
    quelt::test::run(delegate->installer()->checkUpdates());
    EXPECT_EQ(alerts[2].first.title, u"Вышел Vesk 1.1.0"_s);
    EXPECT_EQ(alerts[2].first.buttons, (QStringList{u"Обновить"_s, u"Позже"_s}));
    alerts[2].second(1);
    settle();
    EXPECT_TRUE(updates->applies.isEmpty());
    // "Обновить" that installs nothing: the second alert.
    alerts[2].second(0);
    settle();
    EXPECT_EQ(updates->applies, QList<bool>{false});
    ASSERT_EQ(alerts.size(), 4);
    EXPECT_EQ(alerts[3].first.title, u"Само не поставилось"_s);
    EXPECT_EQ(alerts[3].first.text,
              u"Скачай новую версию на странице vesk.test/mac и перенеси в «Программы»."_s);
}

}  // namespace
