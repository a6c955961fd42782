// The windows: the program windowed while one exists, the cinema's choices
// kept, the one brought forward by a second launch, the last one closed
// without a tray, and memory given back once they have gone.
#include "AppDelegateFixture.h"

#include "site/Site.h"

namespace {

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

}  // namespace
