// The owner's start: the order of the start-up list, its hooks held weakly,
// the models wired together, and what --updated and --connect do.
#include "AppDelegateFixture.h"

#include "site/Site.h"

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

}  // namespace
