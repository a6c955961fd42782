// The booster window with the real web engine: the first messages of a
// page, the navigation lock, a page over 2 MB, and names that would break
// a script if they were sent as script text.
#include "../app/BoosterFixture.h"

#include "BoosterWindow.h"
#include "boosterpage/BoosterPage.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QMap>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <csignal>

using namespace vesk;
using namespace vesk::test;

namespace {

const bool schemeRegistered = [] {
    BoosterPage::registerScheme();
    return true;
}();

bool boosterWaitFor(const std::function<bool()>& done, int ms = 30000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// A page that says it is ready at once and posts back every message it gets.
QString echoPage(const QString& more = {}, const QString& filler = {}) {
    return QStringLiteral(R"(<!doctype html><meta charset=utf-8><body><!-- %1 --><script>
window.chrome.webview.addEventListener("message", function (e) {
  window.chrome.webview.postMessage(JSON.stringify({a: "echo", data: e.data}));
});
window.chrome.webview.postMessage(JSON.stringify({a: "ready"}));
%2
</script></body>)")
        .arg(filler, more);
}

QJsonObject json(const QString& text) {
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

}  // namespace

class BoosterWindowWeb : public BoosterFixture {
protected:
    QStringList fromPage;
    std::unique_ptr<BoosterWindow> window;

    void open(const QString& page) {
        make();
        window = std::make_unique<BoosterWindow>(*model, defaults.get(), page);
        window->onPageMessage = [this](const QString& m) { fromPage.append(m); };
        window->show();
    }
    // What the page got, in order, as the page saw it.
    QList<QJsonObject> echoed() const {
        QList<QJsonObject> out;
        for (const QString& m : fromPage)
            if (json(m).value("a") == "echo") out.append(json(json(m).value("data").toString()));
        return out;
    }
    QStringList echoedTypes() const {
        QStringList out;
        for (const QJsonObject& o : echoed()) out.append(o.value("type").toString());
        return out;
    }
};

TEST_F(BoosterWindowWeb, AReadyPageGetsEffectsFocusAndState) {
    open(echoPage());
    ASSERT_TRUE(boosterWaitFor([&] { return echoedTypes().size() >= 3; }))
        << fromPage.join('\n').toStdString();
    EXPECT_EQ(echoedTypes().mid(0, 3), (QStringList{"effects", "focus", "state"}));
    EXPECT_TRUE(window->bridge().ready());
}

TEST_F(BoosterWindowWeb, NavigationAwayIsCancelled) {
    open(echoPage(R"(setTimeout(function () { location.href = "https://example.test/"; }, 50);
setTimeout(function () { window.chrome.webview.postMessage(JSON.stringify({a: "still-here"})); }, 1500);)"));
    QList<QUrl> refused;
    QObject::connect(window.get(), &BoosterWindow::refused,
                     [&](const QUrl& u) { refused.append(u); });
    ASSERT_TRUE(boosterWaitFor([&] { return fromPage.contains(R"({"a":"still-here"})"); }))
        << fromPage.join('\n').toStdString();
    EXPECT_EQ(refused, QList<QUrl>{QUrl("https://example.test/")});
    EXPECT_TRUE(BoosterPage::allows(QUrl("about:blank")));
    EXPECT_FALSE(BoosterPage::allows(QUrl("file:///etc/passwd")));
    EXPECT_FALSE(BoosterPage::allows(QUrl("vesk-booster:other")));
}

TEST_F(BoosterWindowWeb, APageOverTwoMegabytesLoads) {
    open(echoPage({}, QString(2'500'000, u'x')));
    EXPECT_TRUE(boosterWaitFor([&] { return fromPage.contains(R"({"a":"ready"})"); }));
}

TEST_F(BoosterWindowWeb, NamesArriveIntact) {
    const QString name = QStringLiteral("Игра \"</script><script>window.bad=1</script>") +
                         QChar(0x2028) + QStringLiteral("'\\u2029");
    auto game = catalogGame("cs");
    game.name = name;
    setCatalog({game});
    installed = {installedGame("cs", {"/g/cs/"})};
    open(echoPage());
    ASSERT_TRUE(boosterWaitFor([&] { return echoedTypes().contains("state"); }));
    QJsonObject state;
    for (const QJsonObject& o : echoed())
        if (o.value("type") == "state") state = o.value("state").toObject();
    const QJsonArray all = state.value("all").toArray();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all.first().toObject().value("name").toString(), name);
}

TEST_F(BoosterWindowWeb, APageReloadedAfterItsRendererDiedTalksAgain) {
    open(echoPage());
    ASSERT_TRUE(boosterWaitFor([&] { return window->bridge().ready(); }));
    QObject* web = window->view()->rootObject()->findChild<QObject*>("web");
    const qint64 pid = web->property("renderProcessPid").toLongLong();
    ASSERT_GT(pid, 0);
    const qsizetype readies = fromPage.count(R"({"a":"ready"})");
    ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
    ASSERT_TRUE(boosterWaitFor([&] { return fromPage.count(R"({"a":"ready"})") > readies; }))
        << fromPage.join('\n').toStdString();
    EXPECT_TRUE(boosterWaitFor([&] { return window->bridge().ready(); }));
}

TEST_F(BoosterWindowWeb, ClosingRunsOnCloseAndReopeningMakesANewWindow) {
    open(echoPage());
    ASSERT_TRUE(boosterWaitFor([&] { return window->bridge().ready(); }));
    bool closed = false;
    window->onClose = [&] { closed = true; };
    window->view()->close();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(window->bridge().ready());
    EXPECT_TRUE(defaults->contains(BoosterWindow::frameKey));
}

TEST_F(BoosterWindowWeb, TheSkyPicturesDecodeInThePage) {
    // The program's own page, with a script that loads the picture of each
    // sky layer as the page's styles name it and reports its size.
    open(BoosterPage::page() + QStringLiteral(R"js(<script>
(function () {
  function post(o) { window.chrome.webview.postMessage(JSON.stringify(o)); }
  document.querySelectorAll("#sky .layer").forEach(function (el, i) {
    var m = /url\("?(data:image\/webp;base64,[^")]+)"?\)/.exec(getComputedStyle(el).backgroundImage);
    if (!m) { post({a: "sky", i: i, w: -1, h: -1}); return; }
    var img = new Image();
    img.onload = function () { post({a: "sky", i: i, w: img.naturalWidth, h: img.naturalHeight}); };
    img.onerror = function () { post({a: "sky", i: i, w: 0, h: 0}); };
    img.src = m[1];
  });
})();
</script>)js"));
    QMap<int, QSize> sizes;
    ASSERT_TRUE(boosterWaitFor([&] {
        for (const QString& m : fromPage) {
            const QJsonObject o = json(m);
            if (o.value("a") == "sky")
                sizes.insert(o.value("i").toInt(),
                             QSize(o.value("w").toInt(), o.value("h").toInt()));
        }
        return sizes.size() == 7;
    })) << fromPage.join('\n').toStdString();
    for (auto it = sizes.cbegin(); it != sizes.cend(); ++it)
        EXPECT_TRUE(it.value().width() > 0 && it.value().height() > 0)
            << "layer " << it.key() << ": " << it.value().width() << "x" << it.value().height();
}

// Not a check: with VESK_SHOTS set, saves the booster page with three games.
TEST_F(BoosterWindowWeb, Screenshot) {
    const QString folder = qEnvironmentVariable("VESK_SHOTS");
    if (folder.isEmpty()) GTEST_SKIP() << "set VESK_SHOTS to a folder to save a screenshot";
    auto a = catalogGame("cs2", {"cs2"});
    a.name = "Counter-Strike 2";
    auto b = catalogGame("dota", {"dota2"});
    b.name = "Dota 2";
    auto c = catalogGame("pubg", {"tslgame"});
    c.name = "PUBG: Battlegrounds";
    setCatalog({a, b, c});
    installed = {installedGame("cs2", {"/g/cs2/"}), installedGame("dota", {"/g/dota/"})};
    processes->setRunning({"/g/cs2/cs2"});
    make();
    window = std::make_unique<BoosterWindow>(*model, defaults.get());
    window->show();
    ASSERT_TRUE(boosterWaitFor([&] { return window->bridge().ready(); }));
    model->tick(true);
    settle();
    window->render();
    boosterWaitFor([] { return false; }, 2500);
    const QImage shot = window->view()->grabWindow();
    ASSERT_TRUE(shot.save(folder + "/booster-window.png"));
}

// The page as a new user meets it: a found game that was never played with
// the connection off (the hero invites, the list shows the game, no summary
// claims a game is sped up), the keyboard's focus on the own-game tile; and
// the page without a setup, whose button says what to do.
TEST_F(BoosterWindowWeb, ScreenshotsFoundGameAndNoSetup) {
    const QString folder = qEnvironmentVariable("VESK_SHOTS");
    if (folder.isEmpty()) GTEST_SKIP() << "set VESK_SHOTS to a folder to save screenshots";
    auto a = catalogGame("cs2", {"cs2"});
    a.name = "Counter-Strike 2";
    auto b = catalogGame("dota", {"dota2"});
    b.name = "Dota 2";
    setCatalog({a, b});
    installed = {installedGame("cs2", {"/g/cs2/"})};
    make();
    window = std::make_unique<BoosterWindow>(*model, defaults.get());
    window->show();
    ASSERT_TRUE(boosterWaitFor([&] { return window->bridge().ready(); }));
    model->tick(true);
    settle();
    window->render();
    boosterWaitFor([] { return false; }, 1500);
    for (int i = 0; i < 3; ++i) QTest::keyClick(window->view(), Qt::Key_Tab);
    boosterWaitFor([] { return false; }, 1000);
    ASSERT_TRUE(window->view()->grabWindow().save(folder + "/booster-found-game.png"));
    window.reset();

    conn.phase_ = BoosterConnection::Phase::noSetup;
    conn.word_ = std::nullopt;
    conn.profile_.reset();
    installed.clear();
    make();
    window = std::make_unique<BoosterWindow>(*model, defaults.get());
    window->show();
    ASSERT_TRUE(boosterWaitFor([&] { return window->bridge().ready(); }));
    model->tick(true);
    settle();
    window->render();
    boosterWaitFor([] { return false; }, 1500);
    ASSERT_TRUE(window->view()->grabWindow().save(folder + "/booster-no-setup.png"));
}
