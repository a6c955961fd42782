#include "shell/AppDelegate.h"

#include "DelegateRig.h"

#include "BuildSettings.h"
#include "ScriptedConnection.h"
#include "TestSupport.h"

#include "IdleTime.h"
#include "NotificationCenter.h"
#include "ScriptedPasteboard.h"
#include "ScriptedProcesses.h"
#include "base/JsonSettings.h"
#include "base/VirtualTime.h"
#include "booster/BoosterModel.h"
#include "menu/MenuKeys.h"
#include "reminders/Reminders.h"
#include "site/Site.h"
#include "site/SiteCookies.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QWindow>

using namespace vesk;
using namespace Qt::StringLiterals;
using Kind = AppConnection::PhaseKind;
using Policy = AppDelegate::Policy;
using namespace vesk::test;

namespace {

QString serviceLink() {
    return u"https://"_s + quelt::BuildSettings::clipboardHosts().first() + u"/sub/Tok3n"_s;
}

}  // namespace

class AppDelegateTest : public ::testing::Test, public test::DelegateRig {
protected:
    void TearDown() override { tearDown(); }
};

namespace {

TEST_F(AppDelegateTest, StartsInTheOrderOfTheStartUpList) {
    pasteboard.put(serviceLink());
    make();
    delegate->open({u"vesk://t/42"_s, u"quelt://add?url=https://a.test/sub/1"_s});
    EXPECT_TRUE(journal.lines.isEmpty());  // before launch a URL is only remembered
    // The window every launch ends with is readied first, once, before
    // anything else is made.
    EXPECT_EQ(cinemaReadiedAt, QList<qsizetype>{0});
    launch({u"vesk"_s, u"--updated"_s});
    EXPECT_EQ(cinemaReadiedAt, QList<qsizetype>{0});
    const QStringList expected{
        u"connection"_s,
        u"booster"_s,
        u"connectionUI"_s,
        u"reminders"_s,
        u"updater"_s,
        u"updater started"_s,
        u"cinema "_s + Site::home().toString().chopped(1) + u"/t/42"_s,
        u"cinema shown"_s,
        // The opened link waits in the panel for the user's press.
        u"offer quelt://add?url=https://a.test/sub/1"_s,
        u"take "_s + serviceLink(),
    };
    EXPECT_EQ(journal.lines, expected);
    EXPECT_TRUE(delegate->launched());
    EXPECT_EQ(delegate->policy(), Policy::regular);
    EXPECT_FALSE(delegate->pendingPage());
    EXPECT_FALSE(delegate->pendingSetup());
    // Only the clipboard's link is taken, as found; the opened one is
    // offered.
    ASSERT_EQ(conn->taken.size(), 1);
    EXPECT_TRUE(conn->taken[0].second);
    EXPECT_EQ(ui->offered, QStringList{u"quelt://add?url=https://a.test/sub/1"_s});
    // Every hook is in place once launch is over.
    EXPECT_TRUE(conn->updateFirst && conn->gamesBusy && conn->onConnected && conn->onExitChanged &&
                conn->onForgotOurs);
    // The routes the booster announces reach the connection as they are.
    const GameRoutes routes{{quelt::GameRoute{{u"/g/cs/"_s}, u"eu"_s}}, true};
    emit delegate->booster()->gameRoutesChanged(routes);
    EXPECT_EQ(conn->gameRoutes, QList<GameRoutes>{routes});
    // A start takes its routes from the booster's look.
    ASSERT_TRUE(conn->routesForStart);
    EXPECT_EQ(quelt::test::run(conn->routesForStart()), delegate->booster()->gameRoutes());
    EXPECT_TRUE(ui->openCinema && ui->openBooster && ui->onShow);
    EXPECT_TRUE(delegate->reminders()->onOpenTitle);
    EXPECT_TRUE(updates->onReady);
    // A link while another is being added shows the connection controls:
    // the page's connection button is clicked before the panel, which shows
    // only when the page has no button to click.
    EXPECT_EQ(cinema->connectionClicks, 0);
    journal.lines.clear();
    conn->adding_ = true;
    delegate->open({u"quelt://add?url=https://a.test/sub/2"_s});
    settle();
    EXPECT_EQ(cinema->connectionClicks, 1);
    EXPECT_EQ(journal.lines, (QStringList{u"cinema shown"_s, u"panel"_s}));
    EXPECT_EQ(conn->taken.size(), 1);
    ui->close();
    cinema->pageHasConnection = true;
    journal.lines.clear();
    delegate->open({u"quelt://add?url=https://a.test/sub/3"_s});
    settle();
    EXPECT_EQ(cinema->connectionClicks, 2);
    EXPECT_EQ(journal.lines, QStringList{u"cinema shown"_s});
    // The tray sends no script of the page's for it.
    EXPECT_TRUE(cinema->scripts.isEmpty());
    EXPECT_EQ(conn->taken.size(), 1);
}

TEST_F(AppDelegateTest, CallbacksHoldTheOwnerWeakly) {
    launch();
    const auto first = conn->updateFirst;
    const auto busy = conn->gamesBusy;
    const auto exitChanged = conn->onExitChanged;
    const auto windowVisible = delegate->booster()->windowVisible;
    const auto panelVisible = delegate->booster()->panelVisible;
    const auto openCinema = ui->openCinema;
    delegate.reset();
    EXPECT_FALSE(first());
    EXPECT_FALSE(busy());
    EXPECT_FALSE(windowVisible());
    EXPECT_FALSE(panelVisible());
    exitChanged();
    openCinema();  // nothing happens, nothing crashes
}

TEST_F(AppDelegateTest, WiresTheModelsTogether) {
    launch();
    // The exit change reaches the page.
    cinema->scripts.clear();
    conn->onExitChanged();
    EXPECT_EQ(cinema->scripts, QStringList{AppDelegate::exitChangedScript()});
    // A reminder's title opens its page in the open window.
    delegate->reminders()->onOpenTitle(77);
    EXPECT_EQ(cinema->opened.last().path(), u"/t/77"_s);
    // After a verified connect the updater looks soon.
    conn->onConnected();
    EXPECT_EQ(updates->soon, 1);
    // The panel and the booster window make the booster look more often.
    EXPECT_FALSE(delegate->booster()->panelVisible());
    ui->showFromMenuBar();
    EXPECT_TRUE(delegate->booster()->panelVisible());
    EXPECT_FALSE(delegate->booster()->windowVisible());
    delegate->showBooster();
    EXPECT_TRUE(delegate->booster()->windowVisible());
    EXPECT_TRUE(conn->gamesBusy());  // the booster in view holds back reconnects
    // A saved zoom greater than 0 is applied to the next cinema window.
    defaults->setValue(u"pageZoom"_s, 1.25);
    cinema->close();
    settle();
    delegate->showCinema();
    EXPECT_DOUBLE_EQ(cinema->zoom, 1.25);
}

TEST_F(AppDelegateTest, PageButtonAnchorsThePanelAndOffersTheClipboard) {
    launch();
    pasteboard.put(serviceLink());
    journal.lines.clear();
    cinema->onEvent(HelperWire::ConnectionClick::of(QRectF(10, 20, 30, 40)));
    settle();
    EXPECT_EQ(journal.lines, (QStringList{u"panel beside 10,20"_s, u"take "_s + serviceLink()}));
}

struct Opened {
    const char* name;
    bool launchedFirst;
    QStringList urls;
    bool needsSetup;
    bool adding;
    QString current;
    // What the connection and the panel are asked.
    QStringList taken;
    QStringList offered;
    QString firstPage;  // path of the cinema's start page ("" = the home page)
    QStringList openedPages;
};

class OpenedUrls : public AppDelegateTest, public ::testing::WithParamInterface<Opened> {};

TEST_P(OpenedUrls, AreRouted) {
    const Opened& c = GetParam();
    prepareConnection = [&c](FakeConnection& conn) {
        conn.needsSetup_ = c.needsSetup;
        conn.adding_ = c.adding;
        conn.current_ = c.current;
        conn.phase_ = c.needsSetup ? Kind::noSetup : Kind::off;
    };
    make();
    if (c.launchedFirst) launch();
    delegate->open(c.urls);
    if (!c.launchedFirst) launch();
    settle();
    QStringList taken;
    for (const auto& [link, found] : conn->taken) taken.append(link);
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(ui->offered, c.offered);
    EXPECT_EQ(cinema->start.path(), c.firstPage.isEmpty() ? u"/"_s : c.firstPage);
    QStringList opened;
    for (const QUrl& u : cinema->opened) opened.append(u.path());
    EXPECT_EQ(opened, c.openedPages);
}

const QString a = u"quelt://add?url=https://a.test/sub/1"_s;
const QString b = u"QUELT://add?url=https://b.test/sub/2"_s;

INSTANTIATE_TEST_SUITE_P(
    Table, OpenedUrls,
    ::testing::Values(
        // Without a setup too, a link from outside is only offered: nothing
        // is fetched or stored before the user presses the panel's button.
        Opened{
            "pending setup is offered after launch", false, {a}, true, false, {}, {}, {a}, {}, {}},
        Opened{"the last pending setup wins", false, {a, b}, true, false, {}, {}, {b}, {}, {}},
        Opened{"after launch, upper-case scheme", true, {b}, true, false, {}, {}, {b}, {}, {}},
        Opened{"add while another add runs: dropped", true, {a}, true, true, {}, {}, {}, {}, {}},
        Opened{"with a setup: the panel asks", true, {a}, false, false, {}, {}, {a}, {}, {}},
        Opened{"pending, with a setup: asks", false, {a}, false, false, {}, {}, {a}, {}, {}},
        Opened{"the same setup again: nothing", true, {a}, false, false, a, {}, {}, {}, {}},
        Opened{"pending page is the first page",
               false,
               {u"vesk://t/5"_s},
               true,
               false,
               {},
               {},
               {},
               u"/t/5"_s,
               {}},
        Opened{"the last pending page wins",
               false,
               {u"vesk://t/5"_s, u"vesk://feed"_s},
               true,
               false,
               {},
               {},
               {},
               u"/feed"_s,
               {}},
        Opened{"page after launch opens in the window",
               true,
               {u"vesk://t/5"_s},
               true,
               false,
               {},
               {},
               {},
               {},
               {u"/t/5"_s}},
        Opened{"a magnet link is no page",
               true,
               {u"magnet:?xt=urn:btih:abc"_s},
               true,
               false,
               {},
               {},
               {},
               {},
               {}},
        Opened{"a foreign site is no page",
               false,
               {u"https://example.org/x"_s},
               true,
               false,
               {},
               {},
               {},
               {},
               {}}),
    [](const auto& info) {
        QString name = QString::fromUtf8(info.param.name);
        name.replace(QRegularExpression(u"[^A-Za-z0-9]"_s), u"_"_s);
        return name.toStdString();
    });

TEST_F(AppDelegateTest, PageSetupLinkNeverSilentlyReplacesASetup) {
    launch();
    cinema->onEvent(HelperWire::SetupLink{serviceLink()});
    EXPECT_EQ(conn->remembered, QStringList{serviceLink()});  // no setup: kept at once
    conn->needsSetup_ = false;
    conn->current_ = serviceLink();
    cinema->onEvent(HelperWire::SetupLink{serviceLink()});  // the same: nothing to ask
    const QString other =
        u"https://"_s + quelt::BuildSettings::clipboardHosts().first() + u"/sub/Other"_s;
    cinema->onEvent(HelperWire::SetupLink{other});
    cinema->onEvent(HelperWire::SetupLink{other});  // asked once a run
    EXPECT_EQ(conn->remembered, QStringList{serviceLink()});
    EXPECT_EQ(ui->offered, QStringList{other});
}

TEST_F(AppDelegateTest, UpdatedAndConnectConnectsTwoSecondsAfterLaunch) {
    center.status = platform::NotificationCenter::Authorization::authorized;
    prepareConnection = [](FakeConnection& c) {
        c.needsSetup_ = false;
        c.phase_ = Kind::off;
    };
    launch({u"vesk"_s, u"--updated"_s, u"--connect"_s});
    ASSERT_EQ(center.added.size(), 1);
    EXPECT_EQ(center.added[0].identifier, u"vesk-updated"_s);
    EXPECT_EQ(center.added[0].title, u"Vesk обновился"_s);
    EXPECT_EQ(center.added[0].body, u"Теперь версия 1.0.0. Всё осталось как было."_s);
    time->advance(1.9);
    EXPECT_EQ(conn->connects, 0);
    time->advance(0.1);
    EXPECT_EQ(conn->connects, 1);
}

TEST_F(AppDelegateTest, ConnectAloneOrNoticeUnauthorisedDoNothing) {
    for (auto status : {platform::NotificationCenter::Authorization::notDetermined,
                        platform::NotificationCenter::Authorization::denied,
                        platform::NotificationCenter::Authorization::provisional}) {
        center.status = status;
        delegate.reset();
        make();
        launch({u"vesk"_s, u"--updated"_s});
        EXPECT_TRUE(center.added.isEmpty());
        EXPECT_EQ(center.asked, 0);  // the notice never asks for permission
    }
    delegate.reset();
    make();
    launch({u"vesk"_s, u"--connect"_s});
    time->advance(5);
    EXPECT_EQ(conn->connects, 0);
}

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

TEST_F(AppDelegateTest, WindowedWhileAWindowExistsTrayOnlyOtherwise) {
    launch();
    EXPECT_EQ(delegate->policy(), Policy::regular);
    delegate->showBooster();
    cinema->close();
    settle();
    EXPECT_EQ(delegate->policy(), Policy::regular);  // the booster window is still open
    EXPECT_EQ(delegate->cinema(), nullptr);
    boosterWindow->close();
    settle();
    EXPECT_EQ(delegate->policy(), Policy::accessory);
    EXPECT_EQ(delegate->boosterWindow(), nullptr);
    // Reopening with no visible window shows a new cinema window at the last page.
    defaults->setValue(QString::fromLatin1(Site::lastPageKey), Site::home().toString() + u"feed"_s);
    EXPECT_TRUE(delegate->shouldHandleReopen(false));
    EXPECT_EQ(cinema->start.path(), u"/feed"_s);
    EXPECT_EQ(delegate->policy(), Policy::regular);
    // Closing the cinema while the panel is shown closes the panel.
    ui->showFromMenuBar();
    cinema->close();
    settle();
    EXPECT_FALSE(ui->shown);
    EXPECT_EQ(delegate->policy(), Policy::accessory);
}

// The program owns the settings of the cinema window, which may live in
// another process: what the user chose there is stored here, and the next
// window starts with it.
TEST_F(AppDelegateTest, TheCinemasChoicesAreStoredForTheNextWindow) {
    launch();
    const QUrl home = Site::home();
    cinema->onEvent(HelperWire::ZoomChosen{1.5});
    cinema->onEvent(HelperWire::PageSeen{home.resolved(QUrl(u"/t/5#ep3"_s))});
    // Watch and login pages, and other sites, are never remembered.
    for (const char* path : {"/watch/5", "/login"})
        cinema->onEvent(HelperWire::PageSeen{home.resolved(QUrl(path))});
    cinema->onEvent(HelperWire::PageSeen{QUrl(u"https://example.org/t/9"_s)});
    EXPECT_EQ(defaults->value(u"pageZoom"_s).toDouble(), 1.5);
    EXPECT_EQ(defaults->value(u"lastPage"_s).toString(), home.resolved(QUrl(u"/t/5"_s)).toString());
    cinema->close();
    settle();
    delegate->showCinema();
    EXPECT_EQ(cinema->start, home.resolved(QUrl(u"/t/5"_s)));
    EXPECT_EQ(cinema->zoom, 1.5);
}

// The connection commands' titles and enabling follow the connection: a
// window that shows them in another process is told of every change.
TEST_F(AppDelegateTest, AWindowIsToldWhenTheConnectionCommandsMayHaveChanged) {
    launch();
    const int before = cinema->commandChanges;
    conn->phase_ = Kind::starting;
    conn->booster.announce();
    EXPECT_EQ(cinema->commandChanges, before + 1);
    EXPECT_EQ(delegate->validate(u"veskToggleConnection:"_s).title, u"Отключить"_s);
    cinema->close();
    settle();
    conn->booster.announce();  // no window: nothing to tell
}

// A second launch brings forward what the user last had in front, the
// windows being wherever they live.
TEST_F(AppDelegateTest, ASecondLaunchBringsForwardTheWindowLastInFront) {
    struct Case {
        const char* name;
        bool cinemaShown;
        bool boosterShown;
        bool boosterLast;
        const char* brought;  // the journal's line, or none
    };
    const Case cases[] = {
        {"only the booster", false, true, true, "booster shown"},
        {"only the booster, the cinema used last", false, true, false, "booster shown"},
        {"only the cinema", true, false, false, "cinema shown"},
        {"both, the booster last", true, true, true, "booster shown"},
        {"both, the cinema last", true, true, false, "cinema shown"},
        {"none", false, false, false, "cinema shown"},
    };
    for (const Case& c : cases) {
        delegate.reset();
        launch();
        delegate->showBooster();
        if (!c.boosterShown) boosterWindow->close();
        if (c.boosterLast) {
            if (boosterWindow->onFront) boosterWindow->onFront();
        } else if (cinema->onFront) {
            cinema->onFront();
        }
        if (!c.cinemaShown) cinema->close();
        settle();
        journal.lines.clear();
        delegate->openedAgain({}, false);
        ASSERT_FALSE(journal.lines.isEmpty()) << c.name;
        EXPECT_EQ(journal.lines.last(), QString::fromLatin1(c.brought)) << c.name;
        EXPECT_EQ(journal.lines.count(u"cinema shown"_s) + journal.lines.count(u"booster shown"_s),
                  1)
            << c.name;
    }
}

// Without a tray the last window closed leaves no way back: the program
// ends when nothing runs, and otherwise says once how to reach it.
TEST_F(AppDelegateTest, WithoutATrayTheLastWindowEndsOrTellsOnce) {
    launch();
    ui->tray = false;
    delegate->showBooster();
    cinema->close();
    settle();
    EXPECT_EQ(quits, 0) << "the booster window is still open";
    boosterWindow->close();
    settle();
    EXPECT_EQ(quits, 1) << "no tunnel and no game: nothing left to reach";

    delegate->showCinema();
    conn->phase_ = Kind::on;
    cinema->close();
    settle();
    EXPECT_EQ(quits, 1);
    ASSERT_EQ(center.added.size(), 1);
    EXPECT_EQ(center.added[0].title, u"Vesk работает в фоне"_s);
    EXPECT_EQ(center.added[0].body,
              u"Связь остаётся включённой. Чтобы открыть Vesk, запусти его снова."_s);
    // Once: starting the program again shows it, and the next close says nothing.
    EXPECT_TRUE(delegate->shouldHandleReopen(false));
    ASSERT_NE(delegate->cinema(), nullptr);
    cinema->close();
    settle();
    EXPECT_EQ(center.added.size(), 1);
    EXPECT_EQ(quits, 1);

    // With a tray nothing of this happens.
    ui->tray = true;
    conn->phase_ = Kind::off;
    delegate->showCinema();
    cinema->close();
    settle();
    EXPECT_EQ(quits, 1);
}

TEST_F(AppDelegateTest, BoosterWindowRendersEachRevision) {
    launch();
    delegate->showBooster();
    const int before = boosterWindow->renders;
    conn->booster.announce();  // the connection changed: the booster publishes a new revision
    settle();
    EXPECT_EQ(boosterWindow->renders, before + 1);
    // A closed window is not rendered to; a new one renders again.
    boosterWindow->close();
    settle();
    conn->booster.announce();
    settle();
    delegate->showBooster();
    conn->booster.announce();
    settle();
    EXPECT_EQ(boosterWindow->renders, 1);
}

TEST_F(AppDelegateTest, ForgettingOurSetupSignsOutOfTheCinema) {
    launch();
    defaults->setValue(QString::fromLatin1(Site::lastPageKey), Site::home().toString());
    journal.lines.clear();
    conn->onForgotOurs();
    settle();
    EXPECT_FALSE(defaults->contains(QString::fromLatin1(Site::lastPageKey)));
    EXPECT_EQ(center.removals, 1);
    EXPECT_EQ(journal.lines, (QStringList{u"clear page storage"_s, u"sign out"_s,
                                          u"cinema open "_s + Site::home().toString()}));
}

struct Validation {
    Kind phase;
    bool enabled;
    const char* title;
};

TEST_F(AppDelegateTest, ConnectionItemFollowsThePhase) {
    make();
    EXPECT_FALSE(delegate->validate(u"veskToggleConnection:"_s).enabled);  // no model yet
    EXPECT_FALSE(delegate->validate(u"veskOpenCabinet:"_s).enabled);
    launch();
    for (const Validation& v :
         {Validation{Kind::on, true, "Отключить"}, Validation{Kind::starting, true, "Отключить"},
          Validation{Kind::approving, true, "Отключить"}, Validation{Kind::off, true, "Подключить"},
          Validation{Kind::failed, true, "Подключить"},
          Validation{Kind::noSetup, false, "Подключить"}}) {
        conn->phase_ = v.phase;
        const auto state = delegate->validate(u"veskToggleConnection:"_s);
        EXPECT_EQ(state.enabled, v.enabled) << int(v.phase);
        EXPECT_EQ(state.title, QString::fromUtf8(v.title)) << int(v.phase);
    }
    EXPECT_FALSE(delegate->validate(u"veskOpenCabinet:"_s).enabled);
    conn->cabinet_ = true;
    EXPECT_TRUE(delegate->validate(u"veskOpenCabinet:"_s).enabled);
    EXPECT_TRUE(delegate->validate(u"veskShowBooster:"_s).enabled);
}

TEST_F(AppDelegateTest, CtrlKTogglesTheConnection) {
    prepareConnection = [](FakeConnection& c) { c.phase_ = Kind::off; };
    launch();
    EXPECT_TRUE(delegate->handleKey(Qt::ControlModifier | Qt::Key_K));
    EXPECT_EQ(conn->toggles, 1);
    // Through the key filter, as a window receives it.
    MenuKeys keys([this](QKeyCombination k) { return delegate->handleKey(k); });
    QWindow window;
    window.installEventFilter(&keys);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier);
    QCoreApplication::sendEvent(&window, &press);
    EXPECT_EQ(conn->toggles, 2);
    EXPECT_TRUE(press.isAccepted());
    // Without a setup the item is disabled and the key goes on to the window.
    conn->phase_ = Kind::noSetup;
    EXPECT_FALSE(delegate->handleKey(Qt::ControlModifier | Qt::Key_K));
    // Ctrl+Alt+K shows the controls; a plain K is typing.
    EXPECT_TRUE(delegate->handleKey(Qt::AltModifier | Qt::ControlModifier | Qt::Key_K));
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier, u"k"_s);
    QCoreApplication::sendEvent(&window, &typed);
    EXPECT_EQ(conn->toggles, 2);
}

TEST_F(AppDelegateTest, PageCommandsGoToTheFocusedCinemaWindow) {
    launch();
    EXPECT_TRUE(delegate->handleKey(Qt::ControlModifier | Qt::Key_6));
    ASSERT_EQ(cinema->performed.size(), 1);
    EXPECT_EQ(cinema->performed[0].first, PageCommand::go);
    EXPECT_EQ(cinema->performed[0].second.toString(), u"/cabinet"_s);
    // Shift for "+" on this layout: still zoom in.
    EXPECT_TRUE(delegate->handleKey(Qt::ShiftModifier | Qt::ControlModifier | Qt::Key_Plus));
    EXPECT_TRUE(delegate->handleKey(Qt::ControlModifier | Qt::Key_Equal));
    EXPECT_EQ(cinema->performed[1].first, PageCommand::zoomIn);
    EXPECT_EQ(cinema->performed[2].first, PageCommand::zoomIn);
    // The window's own validation disables a command.
    cinema->validates = false;
    EXPECT_FALSE(delegate->handleKey(Qt::ControlModifier | Qt::Key_R));
    // Another window has the focus: the page commands are off, Ctrl+G is not.
    cinema->validates = true;
    cinema->focused = false;
    EXPECT_FALSE(delegate->handleKey(Qt::ControlModifier | Qt::Key_R));
    EXPECT_TRUE(delegate->handleKey(Qt::ControlModifier | Qt::Key_G));
    EXPECT_NE(delegate->boosterWindow(), nullptr);
    EXPECT_TRUE(delegate->handleKey(Qt::ControlModifier | Qt::Key_Q));
    EXPECT_EQ(quits, 1);
}

TEST_F(AppDelegateTest, MemoryIsGivenBackOnceTheCinemaWindowHasGone) {
    launch();
    cinema->close();
    settle();
    time->advance(AppDelegate::releaseDelay - 0.1);
    settle();
    EXPECT_EQ(releases, 0);
    time->advance(0.1);
    settle();
    EXPECT_EQ(releases, 1);
    // Opened again before the wait is over: the window keeps what it uses.
    delegate->showCinema();
    cinema->close();
    settle();
    delegate->showCinema();
    time->advance(AppDelegate::releaseDelay);
    settle();
    EXPECT_EQ(releases, 1);
}

TEST_F(AppDelegateTest, MemoryIsGivenBackOnceTheBoosterWindowHasGone) {
    launch();
    cinema->close();
    settle();
    time->advance(AppDelegate::releaseDelay);
    settle();
    ASSERT_EQ(releases, 1);
    delegate->showBooster();
    ASSERT_NE(boosterWindow, nullptr);
    boosterWindow->close();
    settle();
    time->advance(AppDelegate::releaseDelay);
    settle();
    EXPECT_EQ(releases, 2) << "the booster's page is handed back too";
    // Both windows closing together give back once.
    delegate->showCinema();
    delegate->showBooster();
    boosterWindow->close();
    cinema->close();
    settle();
    time->advance(AppDelegate::releaseDelay);
    settle();
    EXPECT_EQ(releases, 3);
}

// The row of the menu bar's item titled `title` in the menu titled `menu`.
std::pair<MainMenuItems*, int> menuItem(MainMenuBar& bar, const QString& menu,
                                        const QString& title) {
    for (int m = 0; m < bar.rowCount(); ++m) {
        if (bar.data(bar.index(m), MainMenuBar::TitleRole).toString() != menu) continue;
        MainMenuItems* items = bar.items(m);
        for (int i = 0; i < items->rowCount(); ++i)
            if (items->data(items->index(i), MainMenuItems::TitleRole).toString() == title)
                return {items, i};
    }
    return {nullptr, -1};
}

TEST_F(AppDelegateTest, MenuBarItemsRunTheCommandsOfTheirKeys) {
    prepareConnection = [](FakeConnection& c) {
        c.needsSetup_ = false;
        c.phase_ = Kind::off;
    };
    launch();
    MainMenuBar* bar = delegate->menuBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(cinema->menu, bar) << "the cinema window draws the main menu";
    const auto choose = [&](const char* menu, const char* title) {
        const auto [items, row] = menuItem(*bar, QString::fromUtf8(menu), QString::fromUtf8(title));
        EXPECT_NE(items, nullptr) << title;
        if (!items) return;
        items->validate();
        items->choose(row);
    };
    const auto enabled = [&](const char* menu, const char* title) {
        const auto [items, row] = menuItem(*bar, QString::fromUtf8(menu), QString::fromUtf8(title));
        if (!items) return false;
        items->validate();
        return items->data(items->index(row), MainMenuItems::EnabledRole).toBool();
    };

    // As Ctrl+6 and Ctrl+K do.
    choose("Переход", "Кабинет");
    ASSERT_EQ(cinema->performed.size(), 1);
    EXPECT_EQ(cinema->performed[0].first, PageCommand::go);
    EXPECT_EQ(cinema->performed[0].second.toString(), u"/cabinet"_s);
    choose("Связь", "Подключить");
    EXPECT_EQ(conn->toggles, 1);
    // Opening the menu retitles the connection item by the phase.
    conn->phase_ = Kind::on;
    const auto [connection, toggleRow] = menuItem(*bar, u"Связь"_s, u"Подключить"_s);
    ASSERT_NE(connection, nullptr);
    connection->validate();
    EXPECT_EQ(connection->data(connection->index(toggleRow), MainMenuItems::TitleRole),
              u"Отключить"_s);

    // Editing goes to the page from the menu; the keys stay with the page.
    choose("Правка", "Скопировать");
    choose("Правка", "Выбрать все");
    ASSERT_EQ(cinema->performed.size(), 3);
    EXPECT_EQ(cinema->performed[1].first, PageCommand::copy);
    EXPECT_EQ(cinema->performed[2].first, PageCommand::selectAll);
    EXPECT_FALSE(delegate->handleKey(Qt::ControlModifier | Qt::Key_C));
    EXPECT_EQ(cinema->performed.size(), 3);

    // Nothing here hides other programs; the about item names the version.
    EXPECT_FALSE(enabled("Vesk", "Скрыть остальные"));
    EXPECT_TRUE(enabled("Vesk", "Скрыть Vesk"));
    choose("Vesk", "О программе Vesk");
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].first.title, u"Vesk"_s);
    EXPECT_EQ(alerts[0].first.text, u"Версия 1.0.0"_s);

    // Another window has the focus: page and editing items are off.
    cinema->focused = false;
    EXPECT_FALSE(enabled("Правка", "Вставить"));
    EXPECT_FALSE(enabled("Вид", "Обновить страницу"));
    EXPECT_TRUE(enabled("Связь", "Ускоритель игр"));
    choose("Правка", "Вставить");
    EXPECT_EQ(cinema->performed.size(), 3);
}

}  // namespace
