// The cinema window against a fake cinema site over HTTPS: navigation rules,
// the watchdog and the error page, failures after a page is shown, the page
// bridge, and the zoom commands.
#include "CinemaSite.h"
#include "PageEvents.h"

#include "cinema/CinemaProfile.h"
#include "cinema/Downloads.h"
#include "cinema/MainWindowController.h"
#include "cinema/PageLook.h"
#include "menu/MainMenuBar.h"
#include "site/Site.h"
#include "tokens/SkyInk.h"

#include "DrawnFrames.h"
#include "PaintedPixels.h"
#include "TestSupport.h"
#include "Wait.h"
#include "Workspace.h"

#include "base/JsonSettings.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace vesk;

namespace {

// A cinema page that embeds a frame of another site. The frame tries, on
// its own and on the user's clicks inside it, everything a page may ask of
// the application.
const char* const framingPage = R"html(<!doctype html><html><head><title>Кадр</title></head>
<body style="margin:0">
<a id="magnet" href="magnet:?xt=urn:btih:main" style="position:absolute;left:10px;top:10px;width:120px;height:40px;display:block">magnet</a>
<button id="outside" onclick="window.open('https://example.org/main')" style="position:absolute;left:150px;top:10px;width:120px;height:40px">outside</button>
<a id="file" href="/file" download="main.torrent" style="position:absolute;left:290px;top:10px;width:120px;height:40px;display:block">file</a>
<iframe id="frame" src="https://ads.test/frame" style="position:absolute;left:0;top:100px;width:600px;height:300px;border:0"></iframe>
</body></html>)html";

const char* const hostileFrame = R"html(<!doctype html><html><body style="margin:0">
<a id="magnet" href="magnet:?xt=urn:btih:frame" style="position:absolute;left:10px;top:10px;width:120px;height:40px;display:block">magnet</a>
<button id="outside" onclick="window.open('https://example.org/frame')" style="position:absolute;left:150px;top:10px;width:120px;height:40px">outside</button>
<a id="file" href="/file" download="frame.torrent" style="position:absolute;left:290px;top:10px;width:120px;height:40px;display:block">file</a>
<a id="top" href="quelt://add?url=https://evil.test/sub" target="_top" style="position:absolute;left:430px;top:10px;width:120px;height:40px;display:block">top</a>
<script>
window.open('https://example.org/auto');
try{location.href='magnet:?xt=urn:btih:auto'}catch(e){}
var a=document.createElement('a');a.href='/file';a.download='auto.torrent';
document.body.appendChild(a);a.click();
setTimeout(function(){alert('Нет торрент-клиента')},300);
window.addEventListener('message',function(e){if(e.data!=='download')return;
var b=document.createElement('a');b.href='/file';b.download='late.torrent';
document.body.appendChild(b);b.click()});
</script>
</body></html>)html";

const char* const homePage = R"html(<!doctype html><html><head><title>Лента</title>
<meta name="theme-color" content="#336699"></head>
<body style="margin:0">
<nav class="side"><a href="/feed">Лента</a>
<a class="side-conn" href="#" style="position:absolute;left:100px;top:60px;width:40px;height:20px;display:block">C</a></nav>
<a id="apps" href="/mac" style="position:absolute;left:200px;top:420px;width:100px;height:40px;display:block">mac</a>
<button id="inside" onclick="window.open('/t/1')" style="position:absolute;left:350px;top:420px;width:100px;height:40px">inside</button>
<button id="outside" onclick="window.open('https://example.org/x')" style="position:absolute;left:500px;top:420px;width:100px;height:40px">outside</button>
<a id="file" href="/file" download="film.torrent" style="position:absolute;left:650px;top:420px;width:100px;height:40px;display:block">file</a>
<a id="magnet" href="magnet:?xt=urn:btih:abc" style="position:absolute;left:10px;top:200px;width:120px;height:40px;display:block">magnet</a>
<form class="entry-form" onsubmit="return false"><input value=" https://sub.example/abc"></form>
<iframe id="frame" srcdoc="<p>inner</p>"></iframe>
</body></html>)html";

struct Shared {
    QTemporaryDir dir;
    std::unique_ptr<test::CinemaSite> site;
    std::unique_ptr<CinemaProfile> profile;
    int flakyCalls = 0;
};

Shared& shared() {
    static Shared s;
    return s;
}

// The site and the engine are set up once per process: the engine reads its
// flags when it starts.
class CinemaEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        Shared& s = shared();
        s.site = std::make_unique<test::CinemaSite>();
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
                qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + ' ' + s.site->engineFlags());
        auto page = [](const char* html) {
            return [body = QByteArray(html)](const QByteArray&, const QByteArray&) {
                return test::CinemaSite::Reply{body};
            };
        };
        s.site->pages.insert("/", page(homePage));
        s.site->pages.insert("/feed", page("<title>Feed</title><p>feed</p>"));
        s.site->pages.insert("/framing", page(framingPage));
        s.site->pages.insert("/frame", page(hostileFrame));
        s.site->pages.insert("/t/1", page("<title>Title</title><p>one</p>"));
        s.site->pages.insert("/stall", [](const QByteArray&, const QByteArray&) {
            return test::CinemaSite::Reply{{}, {}, 200, true};
        });
        s.site->pages.insert("/broken", [](const QByteArray&, const QByteArray&) {
            return test::CinemaSite::Reply{{}, {}, 200, false, true};
        });
        s.site->pages.insert("/flaky", [&s](const QByteArray&, const QByteArray&) {
            test::CinemaSite::Reply reply{"<title>Back</title><p>back</p>"};
            reply.stall = s.flakyCalls++ == 0;
            return reply;
        });
        s.site->pages.insert("/file", [](const QByteArray&, const QByteArray&) {
            return test::CinemaSite::Reply{"d8:announce0:e", "application/x-bittorrent"};
        });
        s.site->pages.insert("/api/follow", [](const QByteArray&, const QByteArray&) {
            return test::CinemaSite::Reply{"{}", "application/json"};
        });
        s.profile = std::make_unique<CinemaProfile>(s.dir.filePath(u"profile"_s));
    }
    void TearDown() override {
        shared().profile.reset();
        shared().site.reset();
    }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new CinemaEnvironment);

QUrl page(const QString& path) {
    return Site::home().resolved(QUrl(path));
}

using quelt::test::waitFor;

QList<QDialog*> alerts() {
    QList<QDialog*> found;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget);
            dialog && dialog->objectName() == u"vesk-alert" && dialog->isVisible())
            found.append(dialog);
    return found;
}

QString alertTitle(QDialog* dialog) {
    return dialog->findChild<QLabel*>(u"title"_s)->text();
}

// The alert's buttons, in order.
QStringList alertButtons(QDialog* dialog) {
    QStringList texts;
    for (int i = 0;; ++i) {
        auto* button = dialog->findChild<QPushButton*>(u"button%1"_s.arg(i));
        if (!button) return texts;
        texts.append(button->text());
    }
}

void closeAlerts() {
    for (QDialog* dialog : alerts()) dialog->close();
}

class CinemaWindow : public ::testing::Test {
protected:
    void SetUp() override {
        defaults = quelt::JsonSettings::open(dir.filePath(u"defaults.json"_s));
    }
    void TearDown() override { closeAlerts(); }

    std::unique_ptr<MainWindowController> make(const QUrl& start,
                                               std::chrono::milliseconds watchdog = 20s) {
        MainWindowController::Options options;
        options.profile = shared().profile.get();
        options.workspace = &workspace;
        options.defaults = defaults.get();
        options.watchdog = watchdog;
        options.downloadsFolder = dir.filePath(u"Downloads"_s);
        QDir().mkpath(options.downloadsFolder);
        auto controller = std::make_unique<MainWindowController>(start, options);
        // The owner's settings take what the user chose.
        events.watch(*controller);
        controller->show();
        return controller;
    }

    // The script's result as text.
    QString eval(MainWindowController& c, const QString& script) {
        QVariant out;
        bool done = false;
        c.runJavaScript(script, [&](const QVariant& v) {
            out = v;
            done = true;
        });
        waitFor([&] { return done; }, 30000);
        return out.toString();
    }

    // A click as the window system delivers it, so the page sees a user's
    // gesture.
    void click(MainWindowController& c, QPoint at) {
        QTest::mouseClick(c.window(), Qt::LeftButton, {}, at);
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> defaults;
    platform::FakeWorkspace workspace;
    vesk::test::PageEvents events;
};

}  // namespace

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

// The page's own dialogs: one "OK" for a message, "OK" and "Отмена" for a
// question and for a prompt, whose field holds the page's default text.
TEST_F(CinemaWindow, PageDialogsAnswerWithOK) {
    struct Case {
        const char* name;
        const char* call;
        QStringList buttons;
        int press;
        const char* answer;
    };
    const Case cases[] = {
        {"alert", "alert('Сохранено')", {u"OK"_s}, 0, "undefined"},
        {"confirm, OK", "confirm('Удалить?')", {u"OK"_s, u"Отмена"_s}, 0, "true"},
        {"confirm, cancel", "confirm('Удалить?')", {u"OK"_s, u"Отмена"_s}, 1, "false"},
        {"prompt, OK", "prompt('Имя?','Вася')", {u"OK"_s, u"Отмена"_s}, 0, "Вася"},
        {"prompt, cancel", "prompt('Имя?','Вася')", {u"OK"_s, u"Отмена"_s}, 1, "null"},
    };
    auto c = make(page(u"/"_s));
    ASSERT_TRUE(waitFor([&] { return c->pageShown(); }));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        eval(*c, u"window.answer='none';setTimeout(function(){window.answer=String("_s +
                     QString::fromUtf8(k.call) + u")},0);1"_s);
        ASSERT_TRUE(waitFor([&] { return !alerts().isEmpty(); }));
        QDialog* dialog = alerts().first();
        EXPECT_EQ(alertButtons(dialog), k.buttons);
        dialog->findChild<QPushButton*>(u"button%1"_s.arg(k.press))->click();
        EXPECT_TRUE(waitFor([&] {
            return eval(*c, u"window.answer"_s) == QString::fromUtf8(k.answer);
        })) << eval(*c, u"window.answer"_s).toStdString();
    }
}

TEST_F(CinemaWindow, WatchdogShowsTheErrorPageAndRetryReopens) {
    shared().flakyCalls = 0;
    // The watchdog also guards the retried load, which a loaded machine can take
    // seconds to show; a short one would fail the retry as well.
    auto c = make(page(u"/flaky"_s), 8s);
    ASSERT_TRUE(waitFor([&] { return c->failedPage().has_value(); }));
    EXPECT_EQ(*c->failedPage(), page(u"/flaky"_s));
    EXPECT_FALSE(c->pageShown());
    EXPECT_TRUE(waitFor([&] {
        return eval(
                   *c,
                   u"document.querySelector('h1')?document.querySelector('h1').textContent:''"_s) ==
               u"Кинозал не отвечает";
    }));
    EXPECT_EQ(eval(*c, u"document.querySelector('a').getAttribute('href')"_s), u"vesk-retry:go"_s);
    // The error page is not the cinema site: it gets no bridge.
    EXPECT_EQ(eval(*c, u"typeof window.webkit"_s), u"undefined"_s);
    EXPECT_TRUE(alerts().isEmpty());

    shared().site->releaseStalled();
    c->openOutside(QUrl(u"vesk-retry:go"_s));
    ASSERT_TRUE(waitFor([&] { return c->pageShown(); }, 30000))
        << shared().site->seen.join(' ').toStdString() << " at "
        << c->url().toString().left(40).toStdString() << " failed " << c->failedPage().has_value();
    EXPECT_FALSE(c->failedPage());
    EXPECT_EQ(c->url(), page(u"/flaky"_s));
}

// Each menu of the window's bar opens, by a click on its title, with its
// items laid out in the open menu.
TEST_F(CinemaWindow, EveryMenuOpensWithItsItems) {
    // As with a page without history: going back and forward is off.
    MenuAnswerer answerer;
    answerer.validate = [](const QString& action) {
        return MainMenu::State{action != u"veskBack:"_s && action != u"veskForward:"_s,
                               std::nullopt};
    };
    MainMenuBar bar(MainMenu::build(), answerer);
    auto c = make(page(u"/"_s));
    c->setMenu(&bar);
    c->show();
    ASSERT_TRUE(waitFor([&] { return c->pageShown(); }));
    QList<QQuickItem*> titles;
    ASSERT_TRUE(waitFor([&] {
        titles.clear();
        for (QQuickItem* item : c->window()->findChildren<QQuickItem*>())
            if (item->inherits("QQuickMenuBarItem") && item->x() >= 0 && item->width() > 0)
                titles.append(item);
        return titles.size() == 6 && titles.last()->x() > 0;
    }));
    std::sort(titles.begin(), titles.end(),
              [](QQuickItem* a, QQuickItem* b) { return a->x() < b->x(); });
    const QByteArray folder = qgetenv("VESK_SCREENSHOT_DIR");
    const int counts[] = {8, 9, 7, 9, 5, 5};
    for (int i : {3, 0, 1, 2, 4, 5}) {
        const QString name = titles[i]->property("text").toString();
        auto* menu = titles[i]->property("menu").value<QObject*>();
        ASSERT_NE(menu, nullptr) << name.toStdString();
        const QPointF middle =
            titles[i]->mapToScene(QPointF(titles[i]->width() / 2, titles[i]->height() / 2));
        QTest::mouseClick(c->window(), Qt::LeftButton, {}, middle.toPoint());
        ASSERT_TRUE(waitFor([&] { return menu->property("opened").toBool(); }, 30000))
            << name.toStdString();
        EXPECT_EQ(menu->property("count").toInt(), counts[i]) << name.toStdString();
        auto* list = menu->property("contentItem").value<QQuickItem*>();
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(
            waitFor([&] { return list->property("contentHeight").toDouble() > 100; }, 30000))
            << name.toStdString() << " shows its items";
        EXPECT_GT(menu->property("height").toDouble(), 100) << name.toStdString();
        if (!folder.isEmpty() && name == u"Переход"_s) {
            EXPECT_TRUE(quelt::test::drawFrames(*c->window()));
            c->window()->grabWindow().save(QString::fromLocal8Bit(folder) +
                                           u"/cinema-go-menu.png"_s);
        }
        // A second click on the title closes its menu.
        QTest::mouseClick(c->window(), Qt::LeftButton, {}, middle.toPoint());
        ASSERT_TRUE(waitFor([&] { return !menu->property("visible").toBool(); }, 30000))
            << name.toStdString();
    }
}

TEST_F(CinemaWindow, MenuBarAboveThePageAndItsEditingCommands) {
    MainMenuBar bar(MainMenu::build(), {});  // outlives the window, as the owner's does
    auto c = make(page(u"/"_s));
    auto* view = qobject_cast<QQuickItem*>(c->webView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->y(), 0) << "no menu, no bar";
    c->setMenu(&bar);
    auto* menuBar = c->window()->findChild<QQuickItem*>(u"menuBar"_s);
    ASSERT_NE(menuBar, nullptr);
    ASSERT_TRUE(waitFor([&] { return menuBar->height() > 0 && view->height() > 0; }));
    EXPECT_EQ(view->y(), menuBar->height()) << "the page starts under the bar";
    EXPECT_EQ(view->y() + view->height(), c->window()->height());
    QList<QRectF>& buttons = events.buttons;
    ASSERT_TRUE(waitFor([&] { return c->pageShown(); }));

    // The page's connection button, in the window's coordinates.
    eval(*c, u"document.querySelector('.side-conn').click()"_s);
    ASSERT_TRUE(waitFor([&] { return buttons.size() == 1; }));
    EXPECT_EQ(buttons.first(), QRectF(100, 60 + menuBar->height(), 40, 20));

    // Cut and paste from the menu act on the page's focused field.
    const QString field = u"document.querySelector('.entry-form input')"_s;
    eval(*c, field + u".focus()"_s);
    c->perform(MainWindowController::Command::selectAll);
    c->perform(MainWindowController::Command::cut);
    ASSERT_TRUE(waitFor([&] { return eval(*c, field + u".value"_s).isEmpty(); }));
    c->perform(MainWindowController::Command::paste);
    EXPECT_TRUE(
        waitFor([&] { return eval(*c, field + u".value"_s) == u" https://sub.example/abc"_s; }));
}

TEST_F(CinemaWindow, FailureAfterAPageIsShownOnlyAlerts) {
    auto c = make(page(u"/feed"_s));
    ASSERT_TRUE(waitFor([&] { return c->pageShown(); }));
    c->open(page(u"/broken"_s));
    ASSERT_TRUE(waitFor([&] { return !alerts().isEmpty(); }));
    EXPECT_EQ(alertTitle(alerts().first()), u"Кинозал не ответил"_s);
    EXPECT_EQ(alertButtons(alerts().first()), QStringList{u"OK"_s});
    EXPECT_FALSE(c->failedPage());
    EXPECT_TRUE(c->pageShown());
    EXPECT_EQ(eval(*c, u"document.title"_s), u"Feed"_s);
}

TEST_F(CinemaWindow, PageBridge) {
    auto c = make(page(u"/"_s));
    const QStringList& links = events.links;
    const QList<bool>& follows = events.follows;
    const QList<QRectF>& buttons = events.buttons;
    const QStringList& operations = events.operations;
    QString& answer = events.pushAnswer;
    ASSERT_TRUE(waitFor([&] { return c->pageShown(); }));

    // A setup link in the address hash, then in the entry form.
    eval(*c, u"location.hash='#link='+encodeURIComponent('https://sub.example/a b')"_s);
    ASSERT_TRUE(waitFor([&] { return links.size() == 1; }));
    EXPECT_EQ(links.first(), u"https://sub.example/a b"_s);
    eval(*c, u"location.hash='#link='"_s);
    eval(*c, u"document.querySelector('.entry-form').requestSubmit()"_s);
    ASSERT_TRUE(waitFor([&] { return links.size() == 2; }));
    EXPECT_EQ(links.last(), u" https://sub.example/abc"_s);

    // Follows: a POST reports, a GET does not; the query is cut off first.
    eval(*c,
         u"fetch('/api/follow?x=1',{method:'POST',body:JSON.stringify({on:true})});"
         "fetch('/api/follow');fetch('/api/follow',{method:'POST',body:''})"_s);
    ASSERT_TRUE(waitFor([&] { return follows.size() == 2; }));
    EXPECT_EQ(follows, (QList<bool>{true, false}));

    // Push calls never reach the network.
    eval(*c,
         u"window.pushAnswer='';fetch('/api/push/subscribe',{method:'POST'}).then(r=>r.json())"
         ".then(j=>{window.pushAnswer=JSON.stringify(j)})"_s);
    ASSERT_TRUE(waitFor([&] { return eval(*c, u"window.pushAnswer"_s) == u"{\"ok\":true}"; }));
    EXPECT_FALSE(shared().site->seen.contains("POST /api/push/subscribe"));

    // Permission states follow the answers.
    EXPECT_EQ(eval(*c, u"Notification.permission"_s), u"default"_s);
    eval(*c, u"Notification.requestPermission().then(p=>{window.perm=p})"_s);
    ASSERT_TRUE(waitFor([&] { return eval(*c, u"window.perm"_s) == u"granted"; }));
    answer = u"denied"_s;
    eval(*c,
         u"navigator.serviceWorker.ready.then(r=>r.pushManager.subscribe()).then(()=>{window.sub='"
         u"yes'},"
         "e=>{window.sub=e.message})"_s);
    ASSERT_TRUE(waitFor([&] { return eval(*c, u"window.sub"_s) == u"denied"; }));
    EXPECT_EQ(eval(*c, u"Notification.permission"_s), u"denied"_s);
    answer = u"off"_s;
    eval(
        *c,
        u"navigator.serviceWorker.ready.then(r=>r.pushManager.getSubscription()).then(s=>{window.got=String(s)})"_s);
    ASSERT_TRUE(waitFor([&] { return eval(*c, u"window.got"_s) == u"null"; }));
    EXPECT_EQ(eval(*c, u"Notification.permission"_s), u"default"_s);
    EXPECT_EQ(operations, (QStringList{u"enable"_s, u"enable"_s, u"state"_s}));

    // The connection button, at zoom 1.25.
    c->setPageZoom(1.25);
    eval(*c, u"document.querySelector('.side-conn').click()"_s);
    ASSERT_TRUE(waitFor([&] { return buttons.size() == 1; }));
    EXPECT_EQ(buttons.first(), QRectF(125, 75, 50, 25));
    bool clicked = false;
    bool answered = false;
    c->showConnectionFromPage([&](bool ok) {
        clicked = ok;
        answered = true;
    });
    ASSERT_TRUE(waitFor([&] { return answered; }));
    EXPECT_TRUE(clicked);
    EXPECT_EQ(buttons.size(), 2);

    // An embedded frame gets no handlers of its own and cannot post.
    EXPECT_EQ(eval(*c, u"typeof document.getElementById('frame').contentWindow.webkit"_s),
              u"undefined"_s);

    // The page's storage is cleared on request.
    eval(*c, u"localStorage.setItem('k','v')"_s);
    quelt::test::run(c->clearPageStorage());
    EXPECT_EQ(eval(*c, u"String(localStorage.getItem('k'))"_s), u"null"_s);
}

TEST_F(CinemaWindow, MessagesFromAnyOtherOriginAreRefused) {
    // The view shows a cinema page; what counts is the sender's origin.
    auto c = make(page(u"/feed"_s));
    ASSERT_TRUE(waitFor([&] { return c->pageShown(); }));
    const QStringList& links = events.links;
    const QStringList& operations = events.operations;
    const QString home = page(u"/"_s).adjusted(QUrl::RemovePath).toString();
    const QString refusedOrigins[] = {
        u"https://ads.test"_s,
        u"null"_s,
        u""_s,
        u"http://"_s + page(u"/"_s).host(),
        home + u":8443"_s,
        home + u"/feed"_s,
        u"https://user@"_s + page(u"/"_s).host(),
    };
    for (const QString& origin : refusedOrigins) {
        c->handleMessage(origin, QJsonObject{{u"t"_s, u"link"_s}, {u"v"_s, u"https://x"_s}});
        QString reply;
        c->handlePush(origin, QJsonObject{{u"op"_s, u"enable"_s}},
                      [&](const QString& text) { reply = text; });
        EXPECT_EQ(reply, u"off"_s) << origin.toStdString();
    }
    EXPECT_TRUE(links.isEmpty());
    EXPECT_TRUE(operations.isEmpty());

    c->handleMessage(home, QJsonObject{{u"t"_s, u"link"_s}, {u"v"_s, u"https://x"_s}});
    EXPECT_EQ(links, QStringList{u"https://x"_s});

    // The page's own scripts never see the channel: only the application's
    // relay holds it.
    EXPECT_EQ(eval(*c, u"typeof qt"_s), u"undefined"_s);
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

    // The page's own, after the user's click, work as before.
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

TEST_F(CinemaWindow, ZoomCommands) {
    auto c = make(page(u"/feed"_s));
    ASSERT_TRUE(waitFor([&] { return c->pageShown(); }));
    // A section of the menu the page has no link for goes through the
    // page's history.
    c->perform(MainWindowController::Command::go, u"/t/1"_s);
    EXPECT_TRUE(waitFor([&] { return c->url() == page(u"/t/1"_s); }));

    EXPECT_FALSE(c->validate(MainWindowController::Command::zoomReset));
    c->perform(MainWindowController::Command::zoomIn);
    EXPECT_DOUBLE_EQ(c->pageZoom(), 1.1);
    EXPECT_EQ(events.zooms, QList<double>{1.1});
    EXPECT_FALSE(defaults->contains(u"pageZoom"_s));
    EXPECT_TRUE(c->validate(MainWindowController::Command::zoomReset));
    for (int i = 0; i < 20; ++i) c->perform(MainWindowController::Command::zoomIn);
    EXPECT_DOUBLE_EQ(c->pageZoom(), 3.0);
    EXPECT_FALSE(c->validate(MainWindowController::Command::zoomIn));
    c->perform(MainWindowController::Command::zoomReset);
    EXPECT_DOUBLE_EQ(c->pageZoom(), 1.0);
    EXPECT_FALSE(c->validate(MainWindowController::Command::back));

    c->perform(MainWindowController::Command::zoomOut);
    EXPECT_DOUBLE_EQ(events.zooms.last(), 0.9);

    // The next window starts at the zoom its owner gives it, kept within
    // the steps; anything but a positive number leaves it alone.
    auto next = make(page(u"/feed"_s));
    const struct {
        double given;
        double zoom;
    } cases[] = {{0.9, 0.9},    {0, 0.9},   {-2, 0.9},  {qQNaN(), 0.9},
                 {qInf(), 0.9}, {7.5, 3.0}, {0.1, 0.5}, {1.25, 1.25}};
    for (const auto& z : cases) {
        next->setPageZoom(z.given);
        EXPECT_DOUBLE_EQ(next->pageZoom(), z.zoom) << z.given;
    }
}

// The window as the user sees it: the error page (the sky's navy and the
// gold retry button where the page lays it out), the site in its theme
// colour with its buttons drawn, and the menu bar with its "Связь" menu
// open over the page. With VESK_SCREENSHOT_DIR naming a folder the pictures
// are saved there for a person to look at.
TEST_F(CinemaWindow, Screenshot) {
    using namespace quelt::test::PaintedPixels;
    const QString folder = qEnvironmentVariable("VESK_SCREENSHOT_DIR");
    const auto keep = [&folder](const QImage& image, const QString& name) {
        if (!folder.isEmpty()) {
            EXPECT_TRUE(image.save(folder + u'/' + name));
        }
    };
    // Where an element of the page lies in the window's picture.
    const auto placeOf = [this](MainWindowController& c, const QString& selector,
                                const QImage& image) {
        const QStringList r =
            eval(
                c,
                u"(function(){var e=document.querySelector('%1');if(!e)return '';"
                u"var r=e.getBoundingClientRect();return [r.x,r.y,r.width,r.height].join(' ')})()"_s
                    .arg(selector))
                .split(u' ', Qt::SkipEmptyParts);
        if (r.size() != 4) return QRect();
        return inPixels(QRectF(r[0].toDouble(), r[1].toDouble(), r[2].toDouble(), r[3].toDouble()),
                        image.devicePixelRatio());
    };
    const QColor gold = quelt::design::SkyInk::gold.toQColor();
    const QColor theme(u"#336699"_s);  // the colour the site's page names

    auto c = make(page(u"/stall"_s), 300ms);
    ASSERT_TRUE(waitFor([&] { return c->url().scheme() == u"data"; }));
    QImage image;
    QRect retry;
    EXPECT_TRUE(waitFor([&] {
        image = c->window()->grabWindow();
        retry = placeOf(*c, u"a[href^=\"vesk-retry\"]"_s, image);
        return !retry.isEmpty() && 1 - shareDiffering(image, retry, flat(gold), 40) > 0.4;
    })) << "the retry button is gold: "
        << 1 - shareDiffering(image, retry, flat(gold), 40);
    const QColor corner = image.pixelColor(2, 2);
    EXPECT_TRUE(corner.blue() > corner.red() + 20 && corner.value() > 20)
        << corner.name().toStdString();
    keep(image, u"cinema-error.png"_s);
    c.reset();

    auto shown = make(page(u"/"_s));
    ASSERT_TRUE(waitFor([&] { return shown->pageShown(); }));
    // The buttons the page places at 350 and 500, 420 down, 100 by 40.
    const auto buttonsDrawn = [&image, theme] {
        const qreal ratio = image.devicePixelRatio();
        return std::min(
            shareDiffering(image, inPixels(QRectF(352, 422, 96, 36), ratio), flat(theme)),
            shareDiffering(image, inPixels(QRectF(502, 422, 96, 36), ratio), flat(theme)));
    };
    EXPECT_TRUE(waitFor([&] {
        image = shown->window()->grabWindow();
        return !differs(image.pixelColor(image.width() - 3, image.height() - 3), theme, 8) &&
               buttonsDrawn() > 0.8;
    })) << "the page's colour and buttons: "
        << image.pixelColor(image.width() - 3, image.height() - 3).name().toStdString() << ", "
        << buttonsDrawn();
    keep(image, u"cinema-page.png"_s);

    // The menu bar with its "Связь" menu open.
    MainMenuBar bar(MainMenu::build(), {});
    shown->setMenu(&bar);
    QQuickItem* title = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (QQuickItem* item : shown->window()->findChildren<QQuickItem*>())
            if (item->inherits("QQuickMenuBarItem") && item->property("text") == u"Связь"_s)
                title = item;
        return title != nullptr && title->x() > 0;
    }));
    const QPointF middle = title->mapToScene(QPointF(title->width() / 2, title->height() / 2));
    QTest::mouseClick(shown->window(), Qt::LeftButton, {}, middle.toPoint());
    // Under the title the open menu covers the page: next to none of its
    // pixels are the page's colour.
    const QRectF under(title->mapToScene(QPointF(0, title->height())) + QPointF(4, 8),
                       QSizeF(160, 80));
    EXPECT_TRUE(waitFor([&] {
        image = shown->window()->grabWindow();
        return shareDiffering(image, inPixels(under, image.devicePixelRatio()), flat(theme)) > 0.9;
    })) << "the menu is drawn: "
        << shareDiffering(image, inPixels(under, image.devicePixelRatio()), flat(theme));
    keep(image, u"cinema-menu.png"_s);
    shown.reset();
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
