// The cinema and booster windows through the web helper: the page answers
// and its bridge crosses the channel both ways; the helper is started ahead,
// started again when it dies and given up when it dies again; a stranger on
// its channel is turned away.
#include "WebHelperFixture.h"

#include "PageEvents.h"

#include "remote/RemoteBoosterWindow.h"
#include "wire/HelperWire.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocalSocket>
#include <QMap>
#include <QSignalSpy>

#include <csignal>

using namespace vesk;
using namespace vesk::test;
using namespace quelt::test;
using namespace Qt::StringLiterals;

namespace vesk::test::webhelper {
namespace {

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

}  // namespace vesk::test::webhelper
