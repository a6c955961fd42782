// The cinema window against a fake cinema site over HTTPS: the site shown and
// its links routed, its theme colour followed, what it hands to other
// applications (magnet links, downloads) and what an embedded frame of
// another site may not do.
#include "CinemaWindowFixture.h"

#include "cinema/Downloads.h"
#include "cinema/PageLook.h"

#include <QFile>
#include <QSignalSpy>

namespace vesk::test::cinema {
namespace {

TEST_F(CinemaWindow, ShowsTheSiteAndRoutesItsLinks) {
    auto c = make(page(u"/"_s));
    ASSERT_TRUE(waitFor([&] { return c->pageShown(); }));
    EXPECT_FALSE(c->failedPage());
    EXPECT_TRUE(waitFor([&] { return c->window()->title() == u"Лента"; }));
    EXPECT_TRUE(waitFor([&] { return c->background() == QColor(u"#336699"_s); }));
    ASSERT_TRUE(waitFor([&] { return !events.seen.isEmpty(); }));
    EXPECT_EQ(events.seen.last(), page(u"/"_s));
    // The owner keeps the settings: the window writes none of them.
    EXPECT_FALSE(defaults->contains(u"lastPage"_s));
    EXPECT_EQ(
        eval(*c,
             u"getComputedStyle(document.documentElement).getPropertyValue('--safe-t').trim()"_s),
        u"0px"_s);
    EXPECT_EQ(eval(*c, u"document.getElementById('vesk-mac')?'style':'none'"_s), u"style"_s);

    // Without the user's click, the page's script opens nothing.
    QSignalSpy refused(c.get(), &MainWindowController::refused);
    eval(*c, u"document.getElementById('apps').click()"_s);
    ASSERT_TRUE(waitFor([&] { return refused.size() == 1; }));
    EXPECT_TRUE(workspace.opened.isEmpty());

    // An apps page goes to the browser; the page stays.
    click(*c, QPoint(250, 440));
    ASSERT_TRUE(waitFor([&] { return !workspace.opened.isEmpty(); }));
    EXPECT_EQ(workspace.opened.first(), page(u"/mac"_s));
    EXPECT_EQ(c->url(), page(u"/"_s));

    // A new window for a cinema page loads inside; another site's goes to
    // the browser.
    click(*c, QPoint(550, 440));
    ASSERT_TRUE(waitFor([&] { return workspace.opened.size() == 2; }));
    EXPECT_EQ(workspace.opened.last(), QUrl(u"https://example.org/x"_s));
    click(*c, QPoint(400, 440));
    ASSERT_TRUE(
        waitFor([&] { return c->url() == page(u"/t/1"_s) && c->window()->title() == u"Title"; }));
    EXPECT_EQ(refused.size(), 1);

    // In-page navigation by the menu: the page's own link is clicked.
    c->go(u"/feed"_s);
    EXPECT_TRUE(waitFor([&] { return c->url() == page(u"/feed"_s); }));
}

TEST_F(CinemaWindow, FollowsTheThemeColourThePageChangesWhileItRuns) {
    auto c = make(page(u"/"_s));
    ASSERT_TRUE(waitFor([&] { return c->background() == QColor(u"#336699"_s); }));
    eval(*c, u"document.querySelector('meta[name=\"theme-color\"]').content='#aa2211'"_s);
    EXPECT_TRUE(waitFor([&] { return c->background() == QColor(u"#aa2211"_s); }));
    eval(*c, u"document.querySelector('meta[name=\"theme-color\"]').remove()"_s);
    EXPECT_TRUE(waitFor([&] { return c->background() == PageLook::preDawn(); }));
    eval(*c,
         u"(function(){var m=document.createElement('meta');m.name='theme-color';"
         "m.content='#104020';document.head.appendChild(m);return 'ok'})()"_s);
    EXPECT_TRUE(waitFor([&] { return c->background() == QColor(u"#104020"_s); }));
    // A burst of changes, each in its own task: the window ends on the last.
    eval(*c,
         u"(function(){var m=document.querySelector('meta[name=\"theme-color\"]');"
         "for(var i=0;i<40;i++)setTimeout(function(k){m.content='#2040'+(k<10?'0':'')+k},0,i);"
         "setTimeout(function(){m.content='#0a0b0c'},0);return 'ok'})()"_s);
    EXPECT_TRUE(waitFor([&] { return c->background() == QColor(u"#0a0b0c"_s); }));
    EXPECT_EQ(c->url(), page(u"/"_s)) << "no load in between";
}

TEST_F(CinemaWindow, MagnetWithoutTorrentClientExplains) {
    auto c = make(page(u"/"_s));
    ASSERT_TRUE(waitFor([&] { return c->pageShown(); }));
    // A real click: other applications are started only on the user's gesture.
    click(*c, QPoint(40, 215));
    ASSERT_TRUE(waitFor([&] { return !alerts().isEmpty(); }));
    EXPECT_EQ(alertTitle(alerts().first()), u"Нет торрент-клиента"_s);
    EXPECT_EQ(alertButtons(alerts().first()), QStringList{u"OK"_s});
    closeAlerts();

    workspace.knows = [](const QUrl& url) { return url.scheme() == u"magnet"; };
    click(*c, QPoint(40, 215));
    ASSERT_TRUE(waitFor([&] { return !workspace.opened.isEmpty(); }));
    EXPECT_EQ(workspace.opened.first().scheme(), u"magnet"_s);
    EXPECT_TRUE(alerts().isEmpty());
}

TEST_F(CinemaWindow, AnEmbeddedFrameActsOnlyThroughTheUsersHandInThePage) {
    workspace.knows = [](const QUrl& url) {
        return url.scheme() == u"magnet" || (url.isLocalFile() && url.path().endsWith(u".torrent"));
    };
    auto c = make(page(u"/framing"_s));
    const QStringList& appLinks = events.appLinks;
    QSignalSpy refused(c.get(), &MainWindowController::refused);
    const QString folder = dir.filePath(u"Downloads"_s);

    // On its own, the frame's window and download are refused; its alert
    // names the frame's site, with the message below. (The page finishes
    // loading once the alert is answered.)
    ASSERT_TRUE(waitFor([&] { return !alerts().isEmpty(); }));
    EXPECT_EQ(alertTitle(alerts().first()), u"Сообщение страницы ads.test"_s);
    EXPECT_EQ(alerts().first()->findChild<QLabel*>(u"text"_s)->text(), u"Нет торрент-клиента"_s);
    EXPECT_EQ(alertButtons(alerts().first()), QStringList{u"OK"_s});
    closeAlerts();
    ASSERT_TRUE(waitFor([&] { return c->pageShown(); }));
    ASSERT_TRUE(waitFor([&] { return refused.size() >= 1; }));

    // The user's clicks inside the frame: its magnet link, its window, its
    // download and its link that would take the whole page to quelt:.
    for (const QPoint at :
         {QPoint(40, 125), QPoint(200, 125), QPoint(340, 125), QPoint(480, 125)}) {
        const qsizetype before = refused.size();
        click(*c, at);
        EXPECT_TRUE(waitFor([&] { return refused.size() > before; }, 30000))
            << at.x() << "," << at.y();
    }
    // A key while the frame holds the focus (its link to the whole page,
    // clicked last) is the frame's too.
    {
        ASSERT_TRUE(
            waitFor([&] { return eval(*c, u"document.activeElement.id"_s) == u"frame"_s; }, 30000));
        const qsizetype before = refused.size();
        QTest::keyClick(c->window(), Qt::Key_Return);
        EXPECT_TRUE(waitFor([&] { return refused.size() > before; }, 30000));
    }
    // Right after the user's click in the page itself, the frame starts a
    // download of its own: still refused, the file is another site's.
    {
        click(*c, QPoint(700, 60));
        const qsizetype before = refused.size();
        eval(*c, u"document.getElementById('frame').contentWindow.postMessage('download','*')"_s);
        EXPECT_TRUE(waitFor([&] { return refused.size() > before; }, 30000));
    }
    // Whatever the page did before this script has reached the window.
    EXPECT_EQ(eval(*c, u"'here'"_s), u"here"_s);
    EXPECT_TRUE(workspace.opened.isEmpty());
    EXPECT_TRUE(appLinks.isEmpty());
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(alerts().isEmpty());
    EXPECT_EQ(c->url(), page(u"/framing"_s));

    // A frame the user acted in may still ask in that act's name, also after
    // a click in the page itself, for as long as the engine's activation
    // lasts (5 s). Once it has lapsed, the page's own, after the user's
    // click, work as before.
    QTest::qWait(5500);
    click(*c, QPoint(70, 30));
    ASSERT_TRUE(waitFor([&] { return workspace.opened.size() == 1; }));
    EXPECT_EQ(workspace.opened.last(), QUrl(u"magnet:?xt=urn:btih:main"_s));
    click(*c, QPoint(210, 30));
    ASSERT_TRUE(waitFor([&] { return workspace.opened.size() == 2; }));
    EXPECT_EQ(workspace.opened.last(), QUrl(u"https://example.org/main"_s));
    // A key on the page's own focused button counts as a click.
    eval(*c, u"document.getElementById('outside').focus()"_s);
    QTest::keyClick(c->window(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return workspace.opened.size() == 3; }));
    EXPECT_EQ(workspace.opened.last(), QUrl(u"https://example.org/main"_s));
    click(*c, QPoint(350, 30));
    ASSERT_TRUE(waitFor([&] { return !alerts().isEmpty(); }));
    EXPECT_EQ(alertTitle(alerts().first()), u"Торрент-файл скачан"_s);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{u"main.torrent"_s});
    // Saved, not opened, until the user says so.
    EXPECT_EQ(workspace.opened.size(), 3);
    alerts().first()->findChild<QPushButton*>(u"button0"_s)->click();
    ASSERT_TRUE(waitFor([&] { return workspace.opened.size() == 4; }));
    EXPECT_EQ(workspace.opened.last(), QUrl::fromLocalFile(folder + u"/main.torrent"_s));
    // Nothing the frame tried went through late.
    EXPECT_TRUE(appLinks.isEmpty());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{u"main.torrent"_s});
}

TEST_F(CinemaWindow, DownloadsLandInTheFolderAndOpenFromTheNotice) {
    workspace.knows = [](const QUrl& url) {
        return url.isLocalFile() && url.path().endsWith(u".torrent");
    };
    auto c = make(page(u"/"_s));
    ASSERT_TRUE(waitFor([&] { return c->pageShown(); }));
    const QString folder = dir.filePath(u"Downloads"_s);
    QFile(folder + u"/film.torrent"_s).open(QIODevice::WriteOnly);
    click(*c, QPoint(700, 440));
    // The torrent file is announced and handed on from the notice.
    ASSERT_TRUE(waitFor([&] { return !alerts().isEmpty(); }));
    EXPECT_EQ(alertTitle(alerts().first()), u"Торрент-файл скачан"_s);
    EXPECT_TRUE(workspace.opened.isEmpty());
    alerts().first()->findChild<QPushButton*>(u"button0"_s)->click();
    ASSERT_TRUE(waitFor([&] { return !workspace.opened.isEmpty(); }));
    EXPECT_EQ(workspace.opened.first(), QUrl::fromLocalFile(folder + u"/film (2).torrent"_s));
    QFile saved(folder + u"/film (2).torrent"_s);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), "d8:announce0:e");
    EXPECT_TRUE(c->downloads().targets().isEmpty());
    // The page stays where it was.
    EXPECT_EQ(c->url(), page(u"/"_s));
}

// The user clicks a file and closes the window before the site answers; the
// answer comes while the next window is open. The file's window is gone, so
// the download is nobody's: the next window, where the user asked for
// nothing, refuses it and goes on.
TEST_F(CinemaWindow, AFileAnsweredAfterItsWindowClosedIsRefusedByTheNextOne) {
    CinemaSite& site = *shared().site;
    const auto before = site.pages.value("/file");
    site.pages["/file"] = [](const QByteArray&, const QByteArray&) {
        CinemaSite::Reply reply{"d8:announce0:e", "application/x-bittorrent"};
        reply.late = true;
        return reply;
    };
    struct Restore {
        CinemaSite& site;
        CinemaSite::Handler handler;
        ~Restore() { site.pages["/file"] = handler; }
    } restore{site, before};
    const QString folder = dir.filePath(u"Downloads"_s);
    const int asked = site.late();

    auto first = make(page(u"/"_s));
    ASSERT_TRUE(waitFor([&] { return first->pageShown(); }));
    click(*first, QPoint(700, 440));
    ASSERT_TRUE(waitFor([&] { return site.late() == asked + 1; }, 30000)) << "no request";
    first.reset();

    auto next = make(page(u"/"_s));
    ASSERT_TRUE(waitFor([&] { return next->pageShown(); }));
    QSignalSpy refused(next.get(), &MainWindowController::refused);
    site.answerLate();
    EXPECT_TRUE(waitFor([&] { return refused.size() == 1; }, 30000));
    EXPECT_EQ(eval(*next, u"'here'"_s), u"here"_s);
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(alerts().isEmpty());
}

}  // namespace
}  // namespace vesk::test::cinema
