// The windows with web content as the tray program shows them: through the
// web helper program, started on demand, over its channel. The helper is
// the real vesk-web; the site is the fake cinema site.
#include "../app/BoosterFixture.h"
#include "CinemaSite.h"
#include "HelperRig.h"
#include "OutputTee.h"
#include "PageEvents.h"
#include "PrivateDisplay.h"
#include "QmlWarnings.h"
#include "ScopedEnvironment.h"
#include "ScreenPixels.h"

#include "reminders/Reminders.h"
#include "remote/RemoteBoosterWindow.h"
#include "remote/RemoteCinema.h"
#include "remote/WebHelper.h"
#include "site/Site.h"
#include "site/SiteCookies.h"
#include "windows/WindowFrame.h"

#include "LocalHttpServer.h"
#include "NotificationCenter.h"
#include "TestSupport.h"
#include "base/JsonSettings.h"
#include "base/VirtualTime.h"
#include "service/ClientIdentity.h"
#include "service/TwoRoads.h"

#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QLocalSocket>
#include <QMap>
#include <QSignalSpy>

#include <csignal>
#include <optional>

using namespace vesk;
using namespace vesk::test;
using namespace quelt::test;
using namespace Qt::StringLiterals;

namespace {

// The engine's flags as the test program got them, before any test added
// its own site.
const QByteArray startFlags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");

// The channel path the helper was started with, from its command line.
QString channelOf(qint64 pid) {
    QFile file(u"/proc/%1/cmdline"_s.arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QList<QByteArray> arguments = file.readAll().split('\0');
    const qsizetype at = arguments.indexOf("--channel");
    return at >= 0 && at + 1 < arguments.size() ? QString::fromUtf8(arguments.at(at + 1))
                                                : QString();
}

}  // namespace

class WebHelperWeb : public BoosterFixture {
protected:
    void SetUp() override {
        BoosterFixture::SetUp();
        site = std::make_unique<CinemaSite>();
        site->pages["/"] = [](const QByteArray&, const QByteArray&) {
            return CinemaSite::Reply{
                "<!doctype html><title>Лента</title><p>feed</p>"
                "<a class=\"side-conn\" href=\"#\" style=\"position:absolute;left:100px;"
                "top:60px;width:40px;height:20px;display:block\">C</a>"};
        };
        // The helper reads its flags when it starts: they send the cinema
        // hosts to this test's site.
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", startFlags + ' ' + site->engineFlags());
        helper = std::make_unique<WebHelper>(QStringLiteral(VESK_WEB_HELPER));
    }
    void TearDown() override {
        helper.reset();
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", startFlags);
        // The helper has ended: everything it wrote is in.
        const QStringList warnings = quelt::test::QmlWarnings::inOutput(helperOutput.text());
        EXPECT_TRUE(warnings.isEmpty()) << "the helper's QML or JavaScript warnings:\n"
                                        << warnings.join(u'\n').toStdString();
    }

    // What the helper writes to its error output, which it has from this
    // process.
    quelt::test::OutputTee helperOutput;

    // A cinema window shown through the helper, and its page loaded.
    std::unique_ptr<RemoteCinema> openCinema() {
        auto cinema = std::make_unique<RemoteCinema>(*helper, Site::home());
        cinema->show();
        return cinema;
    }
    static QVariant evaluate(CinemaHost& cinema, const QString& script) {
        std::optional<QVariant> result;
        cinema.runJavaScript(script, [&](const QVariant& value) { result = value; });
        waitFor([&] { return result.has_value(); });
        return result.value_or(QVariant(u"no answer"_s));
    }

    std::unique_ptr<CinemaSite> site;
    std::unique_ptr<WebHelper> helper;
};

TEST_F(WebHelperWeb, TheCinemaOpensInTheHelperAndItsPageAnswers) {
    EXPECT_FALSE(helper->isRunning());
    auto cinema = openCinema();
    ASSERT_TRUE(waitFor([&] { return cinema->isVisible(); })) << "no window reported";
    EXPECT_TRUE(helper->isRunning());
    EXPECT_NE(helper->processId(), QCoreApplication::applicationPid());
    EXPECT_TRUE(waitFor([&] { return evaluate(*cinema, u"document.title"_s) == u"Лента"_s; }));
    EXPECT_EQ(evaluate(*cinema, u"6 * 7"_s).toInt(), 42);
    // The window is in the other process: none of this one's.
    EXPECT_EQ(cinema->window(), nullptr);
}

// The page's calls reach the tray's callbacks, and the tray's answers the
// page, across the two processes.
TEST_F(WebHelperWeb, ThePageBridgeCrossesTheChannel) {
    RemoteCinema cinema(*helper, Site::home());
    vesk::test::PageEvents events;
    events.watch(cinema);
    const QStringList& links = events.links;
    const QList<bool>& follows = events.follows;
    const QList<QRectF>& buttons = events.buttons;
    const QStringList& operations = events.operations;
    cinema.show();
    ASSERT_TRUE(waitFor([&] { return evaluate(cinema, u"document.title"_s) == u"Лента"_s; }));

    evaluate(cinema, u"location.hash='#link='+encodeURIComponent('https://sub.example/a b')"_s);
    ASSERT_TRUE(waitFor([&] { return links.size() == 1; }));
    EXPECT_EQ(links.first(), u"https://sub.example/a b"_s);

    evaluate(cinema, u"fetch('/api/follow',{method:'POST',body:JSON.stringify({on:true})})"_s);
    ASSERT_TRUE(waitFor([&] { return follows.size() == 1; }));
    EXPECT_TRUE(follows.first());

    // The page's permission request is answered by the tray.
    evaluate(cinema, u"Notification.requestPermission().then(p=>{window.perm=p})"_s);
    ASSERT_TRUE(waitFor([&] { return evaluate(cinema, u"window.perm"_s) == u"granted"_s; }));
    EXPECT_EQ(operations, QStringList{u"enable"_s});

    // The connection button arrives as a rectangle of the screen.
    evaluate(cinema, u"document.querySelector('.side-conn').click()"_s);
    ASSERT_TRUE(waitFor([&] { return buttons.size() == 1; }));
    EXPECT_EQ(buttons.first().size(), QSizeF(40, 20));

    // The tray asks the helper to click the page's own button: it is
    // clicked there and comes back as the user's click would; a page
    // without the button answers no.
    for (const bool hasButton : {true, false}) {
        SCOPED_TRACE(hasButton);
        if (!hasButton) evaluate(cinema, u"document.querySelector('.side-conn').remove()"_s);
        const qsizetype before = buttons.size();
        std::optional<bool> shown;
        cinema.showConnectionFromPage([&](bool clicked) { shown = clicked; });
        ASSERT_TRUE(waitFor([&] { return shown.has_value(); }));
        EXPECT_EQ(*shown, hasButton);
        if (hasButton) {
            EXPECT_TRUE(waitFor([&] { return buttons.size() == before + 1; }));
        }
        EXPECT_EQ(evaluate(cinema, u"1"_s).toInt(), 1);
        EXPECT_EQ(buttons.size(), before + (hasButton ? 1 : 0));
    }
}

// The page's notification calls other than the permission request: each
// asks the tray across the channel and the page goes by its answer.
TEST_F(WebHelperWeb, PushCallsCrossTheChannelBothWays) {
    struct Case {
        const char* name;
        const char* script;  // sets window.out
        QMap<QString, QString> answers;
        QStringList asked;
        const char* out;
    };
    const char* const state =
        "navigator.serviceWorker.ready.then(r=>r.pushManager.getSubscription())"
        ".then(s=>{window.out=(s?s.endpoint:'none')+' '+Notification.permission})";
    const char* const disable =
        "navigator.serviceWorker.ready.then(r=>r.pushManager.subscribe())"
        ".then(s=>s.unsubscribe()).then(ok=>{window.out=ok+' '+Notification.permission})";
    const Case cases[] = {
        {"state on", state, {{u"state"_s, u"on"_s}}, {u"state"_s}, "vesk-mac granted"},
        {"state off", state, {{u"state"_s, u"off"_s}}, {u"state"_s}, "none default"},
        {"state denied", state, {{u"state"_s, u"denied"_s}}, {u"state"_s}, "none denied"},
        {"disable",
         disable,
         {{u"enable"_s, u"on"_s}, {u"disable"_s, u"off"_s}},
         {u"enable"_s, u"disable"_s},
         "true default"},
    };
    RemoteCinema cinema(*helper, Site::home());
    QMap<QString, QString> answers;
    QStringList asked;
    cinema.onEvent = [&](const HelperWire::CinemaEvent& event) {
        if (const auto* push = std::get_if<HelperWire::Push>(&event)) {
            asked.append(push->operation);
            cinema.answerPush(push->id, answers.value(push->operation, u"unexpected"_s));
        }
    };
    cinema.show();
    ASSERT_TRUE(waitFor([&] { return evaluate(cinema, u"document.title"_s) == u"Лента"_s; }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answers = c.answers;
        asked.clear();
        evaluate(cinema, u"window.out='';"_s + QString::fromUtf8(c.script) + u";1"_s);
        EXPECT_TRUE(
            waitFor([&] { return !evaluate(cinema, u"window.out"_s).toString().isEmpty(); }));
        EXPECT_EQ(evaluate(cinema, u"window.out"_s).toString(), QString::fromUtf8(c.out));
        EXPECT_EQ(asked, c.asked);
    }
}

// A helper started ahead of its window holds the window asked for after,
// whether it has connected by then or not; readying it again starts no
// second one.
TEST_F(WebHelperWeb, AHelperStartedAheadHoldsTheWindowAskedForNext) {
    for (const bool connectedFirst : {false, true}) {
        SCOPED_TRACE(connectedFirst);
        helper = std::make_unique<WebHelper>(QStringLiteral(VESK_WEB_HELPER));
        QSignalSpy told(helper.get(), &WebHelper::cookiesTold);
        helper->prepare();
        ASSERT_TRUE(helper->isRunning());
        const qint64 started = helper->processId();
        helper->prepare();
        EXPECT_EQ(helper->processId(), started);
        // A connected helper tells the site's cookies before anything else.
        if (connectedFirst) {
            ASSERT_TRUE(waitFor([&] { return told.count() == 1; }));
        }
        auto cinema = openCinema();
        ASSERT_TRUE(waitFor([&] { return cinema->isVisible(); })) << "no window reported";
        EXPECT_EQ(helper->processId(), started);
        EXPECT_TRUE(waitFor([&] { return evaluate(*cinema, u"document.title"_s) == u"Лента"_s; }));
    }
}

// A helper given up (it died, and died again once started again) holds no
// window: the next one asked for starts a fresh helper.
TEST_F(WebHelperWeb, AHelperGivenUpIsStartedAgainOnTheNextShow) {
    auto cinema = openCinema();
    ASSERT_TRUE(waitFor([&] { return cinema->isVisible(); }));
    const qint64 first = helper->processId();
    QSignalSpy closed(cinema.get(), &CinemaHost::closed);
    QSignalSpy restarted(helper.get(), &WebHelper::restarted);
    ::kill(pid_t(first), SIGKILL);
    ASSERT_TRUE(waitFor([&] { return restarted.count() == 1 && cinema->isVisible(); }));
    const qint64 second = helper->processId();
    bool answered = false;
    // A script still waiting when the helper dies gets its empty answer.
    cinema->runJavaScript(u"new Promise(function () {})"_s,
                          [&](const QVariant& value) { answered = !value.isValid(); });
    ::kill(pid_t(second), SIGKILL);
    ASSERT_TRUE(waitFor([&] { return closed.count() == 1; }));
    EXPECT_TRUE(answered);
    EXPECT_FALSE(cinema->isVisible());

    // The owner drops the closed window and shows a new one.
    cinema = openCinema();
    ASSERT_TRUE(waitFor([&] { return cinema->isVisible(); }));
    EXPECT_NE(helper->processId(), first);
    EXPECT_NE(helper->processId(), second);
    EXPECT_EQ(evaluate(*cinema, u"1 + 1"_s).toInt(), 2);
}

// A helper that dies is started again at once, and the window it held
// comes back by itself at the page it showed; the death is told on the
// error output. Dying again, it is given up: the window closes, the owner
// is told so it can tell the user, and the next window asked for starts a
// fresh helper.
TEST_F(WebHelperWeb, ADeadHelperComesBackOnceAndIsGivenUpTheSecondTime) {
    site->pages["/other"] = [](const QByteArray&, const QByteArray&) {
        return CinemaSite::Reply{"<!doctype html><title>Другая</title><p>other</p>"};
    };
    auto cinema = openCinema();
    ASSERT_TRUE(waitFor([&] { return cinema->isVisible(); }));
    cinema->open(Site::home().resolved(QUrl(u"/other"_s)));
    ASSERT_TRUE(waitFor([&] { return evaluate(*cinema, u"document.title"_s) == u"Другая"_s; }));
    QSignalSpy closed(cinema.get(), &CinemaHost::closed);
    QSignalSpy restarted(helper.get(), &WebHelper::restarted);
    QSignalSpy failed(helper.get(), &WebHelper::failedAgain);
    bool answered = false;
    cinema->runJavaScript(u"new Promise(function () {})"_s,
                          [&](const QVariant& value) { answered = !value.isValid(); });

    const qint64 first = helper->processId();
    ::kill(pid_t(first), SIGKILL);
    ASSERT_TRUE(waitFor([&] { return restarted.count() == 1; }));
    EXPECT_TRUE(answered) << "what the dead helper was asked is answered empty";
    ASSERT_TRUE(waitFor([&] { return cinema->isVisible(); })) << "the window came back";
    EXPECT_NE(helper->processId(), first);
    EXPECT_TRUE(waitFor([&] { return evaluate(*cinema, u"document.title"_s) == u"Другая"_s; }))
        << "at the page it showed";
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(failed.count(), 0);
    // The line passes through the tee's pipe as the terminal gets it.
    EXPECT_TRUE(waitFor([&] {
        return helperOutput.text().contains(
            "Vesk: процесс окон кинозала и ускорителя (vesk-web) завершился (сигнал 9); "
            "запускаю его снова.");
    }));

    ::kill(pid_t(helper->processId()), SIGKILL);
    ASSERT_TRUE(waitFor([&] { return failed.count() == 1; }));
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(restarted.count(), 1);
    EXPECT_FALSE(cinema->isVisible());
    EXPECT_FALSE(helper->isRunning());
    EXPECT_TRUE(waitFor([&] {
        return helperOutput.text().contains(
            "Vesk: процесс окон кинозала и ускорителя (vesk-web) снова завершился (сигнал 9); "
            "его окна закрыты.");
    }));

    // The user opens the cinema again: a death of the fresh helper is again
    // met with a restart.
    cinema = openCinema();
    ASSERT_TRUE(waitFor([&] { return cinema->isVisible(); }));
    ::kill(pid_t(helper->processId()), SIGKILL);
    EXPECT_TRUE(waitFor([&] { return restarted.count() == 2; }));
    EXPECT_TRUE(waitFor([&] { return cinema->isVisible(); }));
    EXPECT_EQ(failed.count(), 1);
}

TEST_F(WebHelperWeb, AStrangerOnTheChannelIsTurnedAway) {
    auto cinema = openCinema();
    ASSERT_TRUE(waitFor([&] { return cinema->isVisible(); }));
    // The channel is already taken; a second peer of the same user (this
    // process, not the helper) is refused and the helper keeps working.
    const QString path = channelOf(helper->processId());
    ASSERT_FALSE(path.isEmpty());
    QLocalSocket stranger;
    stranger.connectToServer(path);
    stranger.waitForConnected(2000);
    EXPECT_TRUE(waitFor([&] { return stranger.state() == QLocalSocket::UnconnectedState; }, 30000));
    EXPECT_EQ(evaluate(*cinema, u"2 + 3"_s).toInt(), 5);
}

TEST_F(WebHelperWeb, TheBoosterPageTalksToTheModelAcrossTheChannel) {
    make();
    RemoteBoosterWindow window(*helper, *model, defaults.get());
    bool closed = false;
    window.onClose = [&] { closed = true; };
    window.show();
    // The page says "ready" to the bridge beside the model. It carries its
    // fonts and pictures (some 5 MB): on a loaded machine that takes a while.
    ASSERT_TRUE(waitFor([&] { return window.bridge().ready(); }, 90000))
        << "the page never got ready";
    EXPECT_TRUE(waitFor([&] { return window.isShown(); }));
    // A death is met with a fresh helper and the page again, ready again;
    // a second one closes the window.
    ::kill(pid_t(helper->processId()), SIGKILL);
    EXPECT_TRUE(waitFor([&] { return !window.bridge().ready(); }));
    EXPECT_TRUE(waitFor([&] { return window.bridge().ready() && window.isShown(); }, 90000))
        << "the page came back";
    EXPECT_FALSE(closed);
    ::kill(pid_t(helper->processId()), SIGKILL);
    EXPECT_TRUE(waitFor([&] { return closed; }));
    EXPECT_FALSE(window.bridge().ready());
}

// ---- the site's cookies across the two programs --------------------------

namespace {

// The site's page of a signed-in user: it sets the session's cookie.
CinemaSite::Reply signedInPage() {
    CinemaSite::Reply reply{"<!doctype html><title>Лента</title><p>feed</p>"};
    reply.headers.append(
        qMakePair(QByteArray("Set-Cookie"),
                  QByteArray("sid=s3cret; Max-Age=86400; Path=/; Secure; HttpOnly; SameSite=Lax")));
    return reply;
}

QList<QNetworkCookie> ofTheSite(const SiteCookies& told) {
    return SiteCookies::forHost(told.cookies(), Site::home().host());
}

// The user signs in in the cinema window, then quits the program (its
// helper ends with it): the site's cookie stays in the helper's store.
void signIn(HelperRig& rig) {
    rig.site.pages["/"] = [](const QByteArray&, const QByteArray&) { return signedInPage(); };
    SiteCookies told;
    WebHelper& helper = rig.startProgram(told);
    RemoteCinema cinema(helper, Site::home());
    cinema.show();
    ASSERT_TRUE(waitFor([&] { return !ofTheSite(told).isEmpty(); })) << "no cookie told";
    rig.endProgram();
    // The next page of the site sets nothing.
    rig.site.pages["/"] = [](const QByteArray&, const QByteArray&) {
        return CinemaSite::Reply{"<!doctype html><title>Лента</title><p>feed</p>"};
    };
}

}  // namespace

// Forgetting the service's setup signs out of the cinema even with no window
// open: a helper started for it tells the cookies its store kept from the
// sign-in, the site gets its sign-out with them, and the helper wipes them.
TEST(WebHelperSignOut, WithNoWindowOpenTheSiteGetsItWithTheKeptCookies) {
    HelperRig rig;
    signIn(rig);
    if (HasFatalFailure()) return;

    quelt::test::LocalHttpServer site(
        [](const auto&) { return quelt::test::LocalHttpServer::Reply{204}; });
    SiteCookies told;  // the program started again: it knows no cookie yet
    WebHelper& helper = rig.startProgram(told);
    ASSERT_FALSE(helper.isRunning());
    quelt::test::run(helper.signOut({site.url(u"/api/auth/logout"_s)}));

    ASSERT_EQ(site.requests().size(), 1);
    EXPECT_EQ(site.requests().first().method, "POST");
    EXPECT_EQ(site.requests().first().target, "/api/auth/logout");
    EXPECT_EQ(site.requests().first().headers.value("cookie"), "sid=s3cret");
    // The helper wiped them, and ends by itself: it has no window.
    EXPECT_TRUE(told.isKnown());
    EXPECT_TRUE(ofTheSite(told).isEmpty());
    EXPECT_TRUE(waitFor([&] { return !helper.isRunning(); }));

    // The next run of the helper has none either: the cinema page loads
    // without them.
    SiteCookies later;
    WebHelper& next = rig.startProgram(later);
    RemoteCinema cinema(next, Site::home());
    cinema.show();
    ASSERT_TRUE(waitFor([&] { return rig.site.seen.size() >= 2; }));
    EXPECT_TRUE(later.isKnown());
    EXPECT_TRUE(ofTheSite(later).isEmpty());
    EXPECT_EQ(rig.site.cookies.last(), QByteArray());
}

// The reminders' first pass comes 4 s after the start; the helper, started
// with the first window, may tell the site's cookies only later. The pass
// that went without them runs again as soon as they come.
TEST(WebHelperReminders, ASlowHelperStillGetsAPassWithTheCookies) {
    HelperRig rig;
    signIn(rig);
    if (HasFatalFailure()) return;

    quelt::test::LocalHttpServer site([](const auto&) {
        return quelt::test::LocalHttpServer::Reply{200, {}, R"({"items":[{"titleId":5}]})"};
    });
    QTemporaryDir dir;
    const std::unique_ptr<QSettings> defaults =
        quelt::JsonSettings::open(dir.filePath(u"d.json"_s));
    const auto time = std::make_shared<quelt::VirtualTime>();
    platform::FakeNotificationCenter center;
    center.status = platform::NotificationCenter::Authorization::authorized;
    SiteCookies told;
    Reminders::Options options;
    options.center = &center;
    options.defaults = defaults.get();
    options.cookies = &told;
    options.followList = site.url(u"/api/follow"_s);
    options.client = quelt::ReleaseClient(
        quelt::ClientIdentity(u"1.0"_s, u"1"_s, u"0123456789abcdef0123456789abcdef"_s,
                              quelt::ClientIdentity::Platform::linux),
        site.url(u"/releases/"_s), [] { return std::optional<QString>(); }, std::nullopt, 0.0,
        quelt::TwoRoads::shared(),
        [](quelt::HttpTransport::Request, int,
           quelt::CancelToken) -> QCoro::Task<quelt::HttpTransport::Result> {
            co_return quelt::HttpTransport::Answer{R"({"ok":true,"items":[]})", 200, {}};
        },
        time, time);
    options.clock = time;
    options.sleeper = time;
    Reminders reminders(options);
    reminders.start();
    // The first pass, and all its wait, before the helper says anything.
    time->advance(4.0 + Reminders::cookieWait + 1);
    EXPECT_TRUE(site.requests().isEmpty());

    WebHelper& helper = rig.startProgram(told);
    RemoteCinema cinema(helper, Site::home());
    cinema.show();
    ASSERT_TRUE(waitFor([&] { return !site.requests().isEmpty(); }));
    EXPECT_EQ(site.requests().first().target, "/api/follow");
    EXPECT_EQ(site.requests().first().headers.value("cookie"), "sid=s3cret");
}

// ---- both windows on the screen ----

namespace {

const QString boosterTitle = u"Vesk — Ускоритель"_s;
const QString cinemaTitle = u"Лента"_s;
// The fake cinema page's colour, and the one a script gives it later:
// neither is a colour of the windows themselves.
const QColor cinemaPage(200, 80, 30);
const QColor cinemaRepainted(40, 160, 90);
// The booster page's gold (its buttons): the window's own colour, under
// the page, has none of it.
const QColor boosterGold(0xff, 0xc9, 0x40);

}  // namespace

// The helper as a desktop runs it: on an X display, here one of the test's
// own, each window read off the screen.
class WebHelperOnScreen : public WebHelperWeb {
protected:
    explicit WebHelperOnScreen(QSize screen = QSize(1280, 1024)) : display(screen) {}

    void SetUp() override {
        WebHelperWeb::SetUp();
        ASSERT_FALSE(display.name.isEmpty()) << "Xvfb did not start";
        ASSERT_TRUE(ScreenPixels::reachable(display.name));
        site->pages["/"] = [](const QByteArray&, const QByteArray&) {
            return CinemaSite::Reply{
                "<!doctype html><title>Лента</title>"
                "<body style=\"margin:0;background:rgb(200,80,30)\"><p>feed</p>"};
        };
        // The helper starts with the first window it is asked for, with
        // this environment.
        platform.set("xcb");
        screen.set(display.name);
        make();
    }
    void TearDown() override {
        WebHelperWeb::TearDown();
        platform.restore();
        screen.restore();
    }

    QImage grab(const QString& title) const { return ScreenPixels::grab(title, display.name); }
    // Waits until the window titled `title` shows `colour` over at least
    // `least` of what it shows. The booster's page carries its fonts and
    // pictures (some 5 MB): on a loaded machine its first paint takes a
    // while.
    bool shows(const QString& title, const QColor& colour, double least) const {
        return waitFor([&] { return ScreenPixels::painted(grab(title), colour, least); }, 90000);
    }
    // The booster page, not only the window's colour under it.
    bool boosterPainted() const { return shows(boosterTitle, boosterGold, 0.001); }
    std::string look(const QString& title, const QColor& colour) const {
        return ScreenPixels::describe(grab(title), colour) +
               "; shown: " + ScreenPixels::shownTitles(display.name).join(u", "_s).toStdString();
    }
    bool gone(const QString& title) const {
        return waitFor([&] { return !ScreenPixels::isShown(title, display.name); });
    }
    static void repaintCinema(CinemaHost& cinema) {
        evaluate(cinema, u"document.body.style.background='rgb(40,160,90)'"_s);
    }

    // A variable of the environment, put back as it was.
    struct Variable {
        const char* name;
        std::optional<QByteArray> was =
            qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
        void set(const QByteArray& value) const { qputenv(name, value); }
        void restore() const {
            if (was)
                qputenv(name, *was);
            else
                qunsetenv(name);
        }
    };

    PrivateDisplay display;
    Variable platform{"QT_QPA_PLATFORM"};
    Variable screen{"DISPLAY"};
};

TEST_F(WebHelperOnScreen, TheBoosterOpenedOverTheCinemaIsPainted) {
    auto cinema = openCinema();
    ASSERT_TRUE(shows(cinemaTitle, cinemaPage, 0.5)) << look(cinemaTitle, cinemaPage);

    RemoteBoosterWindow booster(*helper, *model, defaults.get());
    booster.show();
    EXPECT_TRUE(boosterPainted()) << look(boosterTitle, boosterGold);

    // Both windows keep drawing: the cinema's edges around the booster
    // follow its page.
    repaintCinema(*cinema);
    EXPECT_TRUE(shows(cinemaTitle, cinemaRepainted, 0.02)) << look(cinemaTitle, cinemaRepainted);
    EXPECT_TRUE(boosterPainted()) << look(boosterTitle, boosterGold);
}

namespace {

// The command lines of the processes that descend from `root`, its web
// engine's among them.
QStringList descendantCommandLines(qint64 root) {
    QHash<qint64, qint64> parents;
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        QFile stat(u"/proc/%1/stat"_s.arg(entry));
        if (!numeric || !stat.open(QIODevice::ReadOnly)) continue;
        // "pid (name) state ppid ...": the name may hold spaces and brackets.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> after = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (after.size() > 1) parents.insert(pid, after.at(1).toLongLong());
    }
    QStringList lines;
    for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
        qint64 up = it.value();
        while (up > 1 && up != root) up = parents.value(up, 0);
        if (up != root) continue;
        QFile commandLine(u"/proc/%1/cmdline"_s.arg(it.key()));
        if (commandLine.open(QIODevice::ReadOnly))
            lines.append(QString::fromUtf8(commandLine.readAll().replace('\0', ' ')));
    }
    return lines;
}

}  // namespace

// The booster page drawn by the web engine as `make run` starts it: no
// engine flags of the tests' own, so the GPU's compositing is on (under Xvfb
// its OpenGL is Mesa's llvmpipe), and the sandbox off as run.sh turns it off
// on a display of its own. The page is painted, read off the screen, and no
// process of the engine runs with the GPU turned off.
TEST_F(WebHelperOnScreen, TheBoosterIsPaintedByTheEngineAsMakeRunStartsIt) {
    quelt::test::ScopedEnvironment road;
    road.unset("QTWEBENGINE_CHROMIUM_FLAGS");
    road.set("QTWEBENGINE_DISABLE_SANDBOX", "1");
    RemoteBoosterWindow booster(*helper, *model, defaults.get());
    booster.show();
    EXPECT_TRUE(boosterPainted()) << look(boosterTitle, boosterGold);
    const QStringList engine = descendantCommandLines(helper->processId());
    EXPECT_FALSE(engine.isEmpty()) << "the web engine's processes";
    for (const QString& line : engine)
        EXPECT_FALSE(line.contains(u"--disable-gpu"_s)) << line.toStdString();
}

TEST_F(WebHelperOnScreen, TheCinemaOpenedOverTheBoosterLeavesItPainted) {
    RemoteBoosterWindow booster(*helper, *model, defaults.get());
    booster.show();
    ASSERT_TRUE(boosterPainted()) << look(boosterTitle, boosterGold);

    auto cinema = openCinema();
    EXPECT_TRUE(shows(cinemaTitle, cinemaPage, 0.5)) << look(cinemaTitle, cinemaPage);

    // Brought back to the front, the booster shows its page again.
    booster.show();
    EXPECT_TRUE(boosterPainted()) << look(boosterTitle, boosterGold);
}

TEST_F(WebHelperOnScreen, ClosingEitherWindowLeavesTheOtherPainted) {
    auto cinema = openCinema();
    ASSERT_TRUE(shows(cinemaTitle, cinemaPage, 0.5)) << look(cinemaTitle, cinemaPage);
    auto booster = std::make_unique<RemoteBoosterWindow>(*helper, *model, defaults.get());
    bool boosterClosed = false;
    booster->onClose = [&] { boosterClosed = true; };
    booster->show();
    ASSERT_TRUE(boosterPainted()) << look(boosterTitle, boosterGold);

    // The user closes the cinema: the booster stays, painted.
    QSignalSpy cinemaClosed(cinema.get(), &CinemaHost::closed);
    ASSERT_TRUE(ScreenPixels::close(cinemaTitle, display.name));
    ASSERT_TRUE(waitFor([&] { return cinemaClosed.count() == 1; }));
    EXPECT_TRUE(gone(cinemaTitle));
    EXPECT_TRUE(helper->isRunning());
    EXPECT_TRUE(boosterPainted()) << look(boosterTitle, boosterGold);

    // A new cinema over the booster, then the booster closed: the cinema
    // alone still draws what its page shows.
    cinema = openCinema();
    ASSERT_TRUE(shows(cinemaTitle, cinemaPage, 0.5)) << look(cinemaTitle, cinemaPage);
    booster->show();
    ASSERT_TRUE(boosterPainted()) << look(boosterTitle, boosterGold);
    ASSERT_TRUE(ScreenPixels::close(boosterTitle, display.name));
    ASSERT_TRUE(waitFor([&] { return boosterClosed; }));
    EXPECT_TRUE(gone(boosterTitle));
    repaintCinema(*cinema);
    EXPECT_TRUE(shows(cinemaTitle, cinemaRepainted, 0.5)) << look(cinemaTitle, cinemaRepainted);
}

// A laptop's screen of 1366 by 768 pixels: the cinema window (1280 by 820
// wanted) opens cut to a height that leaves room for the title bar a
// desktop puts above it, and its borders.
class WebHelperOnALaptop : public WebHelperOnScreen {
protected:
    WebHelperOnALaptop() : WebHelperOnScreen(QSize(1366, 768)) {}
};

TEST_F(WebHelperOnALaptop, TheCinemaFitsTheScreenWithItsTitleBar) {
    // A first frame: no frame kept by the helpers of other tests.
    QTemporaryDir data;
    quelt::test::ScopedEnvironment own;
    own.set("XDG_DATA_HOME", QFile::encodeName(data.path()));
    auto cinema = openCinema();
    ASSERT_TRUE(shows(cinemaTitle, cinemaPage, 0.5)) << look(cinemaTitle, cinemaPage);
    const std::optional<QRect> place = ScreenPixels::placeOf(cinemaTitle, display.name);
    ASSERT_TRUE(place.has_value());
    // The display has no window manager: the frame is the one a desktop's
    // title bar and borders would take, until it says its own.
    const QMargins frame = WindowFrame::estimatedMargins;
    EXPECT_TRUE(QRect(0, 0, 1366, 768).contains(place->marginsAdded(frame)))
        << place->x() << "," << place->y() << " " << place->width() << "x" << place->height();
    EXPECT_EQ(place->size(), QSize(1280, 768 - frame.top() - frame.bottom()));
    const QString folder = qEnvironmentVariable("VESK_WEB_SHOTS");
    if (!folder.isEmpty()) {
        const QImage screen = ScreenPixels::grabScreen(display.name);
        ASSERT_FALSE(screen.isNull());
        EXPECT_TRUE(screen.save(QDir(folder).filePath(u"cinema-1366x768.png"_s)));
    }
}
