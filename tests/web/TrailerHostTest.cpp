// The trailer window with the real web engine and a stand-in player script
// served through a secure scheme of the test: the page's early loads, an API
// script that cannot be fetched, the mute report, renderer deaths, and the
// navigation allow-list.
#include "trailer/TrailerHost.h"

#include "TestSupport.h"
#include "Wait.h"

#include <QBuffer>
#include <QJsonObject>
#include <QQuickItem>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QtWebEngineQuick/QQuickWebEngineProfile>

#include <csignal>

using namespace vesk;
using namespace Qt::StringLiterals;
using quelt::TrailerPlayback;
namespace Page = quelt::YouTubePlayerPage;

namespace {

constexpr auto fakeScheme = "vesk-test-video";
const Page::PlayerSite fakeSite{u"vesk-test-video://player"_s,
                                u"vesk-test-video://player/iframe_api"_s};

// A scheme exists only when registered before the application object.
const bool fakeSchemeRegistered = [] {
    QWebEngineUrlScheme s(fakeScheme);
    s.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    s.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(s);
    return true;
}();

// The player API as far as the page uses it. Everything the page asks of
// the player is told back as {ev: "fake", what: ...}; the player becomes
// ready when the test calls fakeReady() (or at once with fakeAutoReady).
constexpr auto fakePlayer = R"(
(function () {
  function tell(what) { window.webkit.messageHandlers.qx.postMessage({ev: "fake", what: what}); }
  function Player(el, options) {
    var self = this;
    this.m = false;
    this.events = options.events;
    tell("new " + (options.videoId || "") + " at " + options.host);
    window.fakeReady = function () { self.events.onReady({target: self}); };
    if (window.fakeAutoReady) setTimeout(window.fakeReady, 0);
  }
  Player.prototype.mute = function () { this.m = true; tell("mute"); };
  Player.prototype.unMute = function () { this.m = false; tell("unMute"); };
  Player.prototype.isMuted = function () { return this.m; };
  Player.prototype.loadVideoById = function (o) {
    tell("load " + o.videoId);
    var events = this.events;
    setTimeout(function () { events.onStateChange({data: 1}); }, 0);
  };
  Player.prototype.cueVideoById = function (o) { tell("cue " + o.videoId); };
  Player.prototype.playVideo = function () { tell("play"); };
  Player.prototype.pauseVideo = function () { tell("pause"); };
  Player.prototype.stopVideo = function () { tell("stop"); };
  window.YT = {Player: Player};
  tell("loaded");
  window.onYouTubeIframeAPIReady();
})();
)";

// Serves the player script at its one address; without a script every
// request fails, as when the video site cannot be reached.
class FakePlayerSite final : public QWebEngineUrlSchemeHandler {
public:
    QByteArray script;
    void requestStarted(QWebEngineUrlRequestJob* job) override {
        if (script.isEmpty() || job->requestUrl() != QUrl(fakeSite.script)) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto* buffer = new QBuffer(job);
        buffer->setData(script);
        job->reply("text/javascript", buffer);
    }
};

using quelt::test::waitFor;

const QString first = u"AAAAAAAAAAA"_s;
const QString second = u"BBBBBBBBBBB"_s;

}  // namespace

class TrailerHostWeb : public ::testing::Test {
protected:
    FakePlayerSite site;
    std::unique_ptr<TrailerHost> host;
    QList<QJsonObject> posted;  // every message of the page, in order
    QStringList told;           // what the page asked of the player

    void make(bool autoReady, bool withSound = false, bool reachable = true) {
        TrailerHost::Options options;
        options.site = fakeSite;
        options.withSound = withSound;
        host = std::make_unique<TrailerHost>(options);
        if (reachable)
            site.script =
                (autoReady ? "window.fakeAutoReady = true;" : "") + QByteArray(fakePlayer);
        host->profile()->installUrlSchemeHandler(fakeScheme, &site);
        host->onPageMessage = [this](const QJsonValue& message) {
            const QJsonObject o = message.toObject();
            posted.append(o);
            if (o.value("ev") == "fake") told.append(o.value("what").toString());
        };
    }
    qsizetype toldCount(const QString& what) const { return told.count(what); }
    QObject* item(const char* name) const {
        return host->view()->rootObject()->findChild<QObject*>(QString::fromLatin1(name));
    }
    qint64 renderer() const { return item("web")->property("renderProcessPid").toLongLong(); }
    QString log() const { return told.join(u" | "_s); }
};

TEST_F(TrailerHostWeb, TwoEarlyLoadsReachThePlayerOnlyAsTheSecond) {
    make(false);
    host->show(first);
    host->show(second);
    ASSERT_TRUE(waitFor([&] { return toldCount(u"loaded"_s) == 1; })) << log().toStdString();
    // The page holds a load asked for before its player is ready; a later
    // one replaces it.
    host->evaluate(u"qx.load('AAAAAAAAAAA',true,true);qx.load('BBBBBBBBBBB',false,false)"_s);
    host->evaluate(u"fakeReady()"_s);
    ASSERT_TRUE(waitFor([&] { return host->playback().isPlaying; })) << log().toStdString();
    EXPECT_EQ(told, (QStringList{u"loaded"_s, u"new  at vesk-test-video://player"_s, u"unMute"_s,
                                 u"cue BBBBBBBBBBB"_s, u"mute"_s, u"load BBBBBBBBBBB"_s}));
    EXPECT_EQ(host->playback().videoID, second);
    EXPECT_EQ(host->shown(), TrailerHost::Shown::Showing);
    EXPECT_TRUE(host->profile()->isOffTheRecord());

    // The page runs under the origin it names to the player.
    host->evaluate(
        u"window.webkit.messageHandlers.qx.postMessage({ev: 'origin', o: location.origin})"_s);
    ASSERT_TRUE(waitFor([&] { return posted.last().value("ev") == "origin"; }));
    EXPECT_EQ(posted.last().value("o").toString(), u"https://app.quelt.mac"_s);
}

TEST_F(TrailerHostWeb, AnApiFailurePostsApiFailAndShowsTheFailure) {
    make(false, false, false);
    host->show(first);
    ASSERT_TRUE(waitFor([&] { return host->playback().isUnreachable; }));
    EXPECT_TRUE(posted.contains(QJsonObject{{"ev", "apiFail"}}));
    EXPECT_EQ(host->shown(), TrailerHost::Shown::Failed);
    EXPECT_FALSE(host->failureText().isEmpty());
    EXPECT_TRUE(item("failure")->property("visible").toBool());
    EXPECT_EQ(host->playback().phase, TrailerPlayback::Phase::idle());
}

TEST_F(TrailerHostWeb, MutePostsMutedAtOnce) {
    make(true, true);
    host->show(first);
    ASSERT_TRUE(waitFor([&] { return host->playback().isPlaying; })) << log().toStdString();
    host->setSound(false);
    // Scripts run in the page in the order given: a report that waited for
    // the page's once-a-second check would come after this marker.
    host->evaluate(u"window.webkit.messageHandlers.qx.postMessage({ev: 'after'})"_s);
    ASSERT_TRUE(waitFor([&] { return posted.contains(QJsonObject{{"ev", "after"}}); }));
    const qsizetype muted = posted.indexOf(QJsonObject{{"ev", "muted"}, {"v", true}});
    ASSERT_NE(muted, -1) << log().toStdString();
    EXPECT_LT(muted, posted.indexOf(QJsonObject{{"ev", "after"}}));
    EXPECT_FALSE(host->playback().soundOn);
}

TEST_F(TrailerHostWeb, ARendererDeathWhileLoadingReloadsTheSameTrailer) {
    make(false);
    host->show(first);
    ASSERT_TRUE(waitFor([&] { return toldCount(u"loaded"_s) == 1 && renderer() > 0; }));
    const qint64 pid = renderer();
    ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
    ASSERT_TRUE(waitFor([&] { return toldCount(u"loaded"_s) == 2; })) << log().toStdString();
    EXPECT_EQ(host->playback().phase, TrailerPlayback::Phase::loading());
    host->evaluate(u"fakeReady()"_s);
    ASSERT_TRUE(waitFor([&] { return host->playback().isPlaying; })) << log().toStdString();
    EXPECT_TRUE(told.contains(u"load AAAAAAAAAAA"_s));
    EXPECT_EQ(host->shown(), TrailerHost::Shown::Showing);
}

TEST_F(TrailerHostWeb, ARendererKilledTwiceShowsTheFailure) {
    make(false);
    host->show(first);
    ASSERT_TRUE(waitFor([&] { return toldCount(u"loaded"_s) == 1 && renderer() > 0; }));
    const qint64 pid = renderer();
    ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
    ASSERT_TRUE(waitFor([&] {
        return toldCount(u"loaded"_s) == 2 && renderer() > 0 && renderer() != pid;
    })) << log().toStdString();
    ASSERT_EQ(::kill(pid_t(renderer()), SIGKILL), 0);
    ASSERT_TRUE(waitFor([&] { return host->shown() == TrailerHost::Shown::Failed; }));
    EXPECT_EQ(host->playback().phase, TrailerPlayback::Phase::failed(Page::Failure::unavailable));
    EXPECT_FALSE(host->playback().pageRequested);
    EXPECT_TRUE(item("failure")->property("visible").toBool());
    // No third load.
    waitFor([] { return false; }, 1500);
    EXPECT_EQ(toldCount(u"loaded"_s), 2);

    // Asking again is a new attempt.
    host->show(first);
    EXPECT_EQ(host->playback().phase, TrailerPlayback::Phase::loading());
    ASSERT_TRUE(waitFor([&] { return toldCount(u"loaded"_s) == 3; })) << log().toStdString();
}

TEST_F(TrailerHostWeb, TheViewLeavesNeitherThePageNorThePlayer) {
    make(true);
    QList<QUrl> refused;
    host->show(first);
    QObject::connect(host.get(), &TrailerHost::refused, [&](const QUrl& u) { refused.append(u); });
    ASSERT_TRUE(waitFor([&] { return host->playback().isPlaying; })) << log().toStdString();
    host->evaluate(u"location.href = 'https://example.test/'"_s);
    host->evaluate(
        u"setTimeout(function () {"
        u"window.webkit.messageHandlers.qx.postMessage({ev: 'still-here'}) }, 1000)"_s);
    ASSERT_TRUE(waitFor([&] { return posted.contains(QJsonObject{{"ev", "still-here"}}); }));
    EXPECT_EQ(refused, QList<QUrl>{QUrl(u"https://example.test/"_s)});
}

TEST(TrailerHost, NavigationAllowList) {
    const QUrl page(u"https://app.quelt.example/"_s);
    const QString text = u"<p>page</p>"_s;
    const QString site = u"https://www.video.example"_s;
    struct Case {
        const char* url;
        bool mainFrame;
        bool allowed;
    };
    const Case cases[] = {
        {"https://app.quelt.example/", true, true},
        {"https://app.quelt.example/#top", true, true},
        {"about:blank", true, true},
        {"data:text/html;charset=UTF-8,%3Cp%3Epage%3C%2Fp%3E", true, true},
        {"data:text/html;charset=UTF-8,%3Cp%3Eother%3C%2Fp%3E", true, false},
        {"data:image/svg+xml,%3Cp%3Epage%3C%2Fp%3E", true, false},
        {"https://app.quelt.example/other", true, false},
        {"https://app.quelt.example/?q=1", true, false},
        {"http://app.quelt.example/", true, false},
        {"https://www.video.example/embed/AAAAAAAAAAA", true, false},
        {"file:///etc/passwd", true, false},
        {"https://www.video.example/embed/AAAAAAAAAAA?origin=x", false, true},
        {"about:blank", false, true},
        {"https://www.video.example:8443/embed/AAAAAAAAAAA", false, false},
        {"http://www.video.example/embed/AAAAAAAAAAA", false, false},
        {"https://user@www.video.example/embed/AAAAAAAAAAA", false, false},
        {"https://www.video.example.evil.example/", false, false},
        {"https://ads.video.example/", false, false},
        {"https://app.quelt.example/", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            TrailerHost::allows(QUrl(QString::fromUtf8(c.url)), c.mainFrame, page, text, site),
            c.allowed)
            << c.url << (c.mainFrame ? " (main frame)" : " (frame)");
}

TEST_F(TrailerHostWeb, ARendererDeathOutOfSightWaitsForTheNextRequest) {
    make(false);
    host->show(first);
    ASSERT_TRUE(waitFor([&] { return toldCount(u"loaded"_s) == 1 && renderer() > 0; }));
    host->view()->hide();
    ASSERT_EQ(::kill(pid_t(renderer()), SIGKILL), 0);
    ASSERT_TRUE(waitFor([&] { return host->shown() == TrailerHost::Shown::Nothing; }));
    // Nothing is reloaded while nobody can see it.
    waitFor([] { return false; }, 1500);
    EXPECT_EQ(toldCount(u"loaded"_s), 1);

    // The next request loads the page again, with its message handler.
    host->show(first);
    ASSERT_TRUE(waitFor([&] { return toldCount(u"loaded"_s) == 2; })) << log().toStdString();
    host->evaluate(u"fakeReady()"_s);
    ASSERT_TRUE(waitFor([&] { return host->playback().isPlaying; })) << log().toStdString();
    EXPECT_EQ(host->shown(), TrailerHost::Shown::Showing);
}
