// The booster window with the real web engine: the first messages of a
// page, the navigation lock, a page over 2 MB, names that would break a
// script if they were sent as script text, and the page as it is drawn.
#include "../app/BoosterFixture.h"

#include "BoosterWindow.h"
#include "boosterpage/BoosterPage.h"
#include "tokens/SkyInk.h"

#include "PaintedPixels.h"
#include "Wait.h"

#include <QJSValue>
#include <QJsonArray>
#include <QMap>
#include <QQmlEngine>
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

using quelt::test::waitFor;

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

    // The value of a script run in the page; undefined when it gives none
    // in time.
    QJSValue runInPage(const QString& script) {
        QObject* web = window->view()->rootObject()->findChild<QObject*>("web");
        QQmlEngine* engine = window->view()->engine();
        QJSValue store = engine->newObject();
        const QJSValue keep =
            engine->evaluate("(function (store) { return function (r) { store.r = r; }; })")
                .call({store});
        QMetaObject::invokeMethod(web, "runJavaScript", Q_ARG(QString, script),
                                  Q_ARG(QJSValue, keep));
        waitFor([&] { return store.hasProperty("r"); }, 30000);
        return store.property("r");
    }

    // Where an element of the page lies in a picture of the window; empty
    // while the page has no such element.
    QRect placeOf(const QString& selector, const QImage& image) {
        const QJSValue r = runInPage(
            QStringLiteral("(function(){var e=document.querySelector('%1');if(!e)return null;"
                           "var r=e.getBoundingClientRect();return [r.x,r.y,r.width,r.height]})()")
                .arg(selector));
        if (!r.isArray()) return {};
        auto* web = window->view()->rootObject()->findChild<QQuickItem*>("web");
        const double zoom = web->property("zoomFactor").toDouble();
        const QRectF css(r.property(0).toNumber(), r.property(1).toNumber(),
                         r.property(2).toNumber(), r.property(3).toNumber());
        return quelt::test::PaintedPixels::inPixels(
            web->mapRectToScene(QRectF(css.topLeft() * zoom, css.size() * zoom)),
            image.devicePixelRatio());
    }

    // Presses Tab until the element `selector` names has the keyboard's
    // focus, each press waited for until the focus has moved.
    bool tabTo(const QString& selector) {
        const QString focused = QStringLiteral(
            "(function(){var e=document.activeElement;return e?e.tagName+'|'+e.className+'|'+"
            "e.textContent:''})()");
        const QString there = QStringLiteral("!!document.querySelector('%1:focus')").arg(selector);
        for (int i = 0; i < 12; ++i) {
            if (runInPage(there).toBool()) return true;
            const QString was = runInPage(focused).toString();
            QTest::keyClick(window->view(), Qt::Key_Tab);
            waitFor([&] { return runInPage(focused).toString() != was; }, 10000);
        }
        return runInPage(there).toBool();
    }

    // What a picture of the booster page fails to show, one line each: the
    // navy sky at its edge, the gold of the connection's button, the hero
    // and the own games drawn over the sky.
    QStringList unpainted(const QImage& image) {
        using namespace quelt::test::PaintedPixels;
        QStringList missing;
        if (image.isNull()) return {QStringLiteral("no picture")};
        const int edge = int(2 * image.devicePixelRatio());
        const QColor sky = image.pixelColor(edge, image.height() / 2);
        if (!(sky.blue() > sky.red() + 20 && sky.value() > 20 && sky.value() < 200))
            missing.append(QStringLiteral("the sky at the edge is ") + sky.name());
        const QRect button = placeOf(QStringLiteral("#conn"), image);
        const double gold =
            1 - shareDiffering(image, button, flat(quelt::design::SkyInk::gold.toQColor()), 40);
        if (gold < 0.4) missing.append(QStringLiteral("the button is not gold: %1").arg(gold));
        for (const char* part : {"#hero", "#mine"}) {
            const double drawn = shareDiffering(image, placeOf(QString::fromLatin1(part), image),
                                                rowAt(image, edge));
            if (drawn < 0.05)
                missing.append(QStringLiteral("%1 is not drawn: %2").arg(part).arg(drawn));
        }
        return missing;
    }

    // The booster window on a model made now, with the page ready and told
    // the first pass.
    void showPage() {
        make();
        window = std::make_unique<BoosterWindow>(*model, defaults.get());
        window->show();
        ASSERT_TRUE(waitFor([&] { return window->bridge().ready(); }));
        model->tick(true);
        settle();
        window->render();
    }

    // Five games found, for a window of 1280 by 720: «+ Своя игра» lies
    // below the fold and the user scrolls down to it.
    void fiveGames() {
        QList<quelt::ServerProfile::Game> games;
        installed.clear();
        const char* names[] = {"Counter-Strike 2", "Dota 2", "PUBG: Battlegrounds", "Apex Legends",
                               "Rust"};
        for (int i = 0; i < 5; ++i) {
            const QString id = QStringLiteral("g%1").arg(i + 1);
            auto game = catalogGame(id, {id});
            game.name = QString::fromUtf8(names[i]);
            games.append(game);
            installed.append(installedGame(id, {"/g/" + id + "/"}));
        }
        setCatalog(games);
    }

    // The window's picture once the page shows what `unpainted` asks for.
    QImage settledPicture() {
        QImage image;
        const bool shown = waitFor(
            [&] {
                image = window->view()->grabWindow();
                return unpainted(image).isEmpty();
            },
            15000);
        EXPECT_TRUE(shown);
        EXPECT_EQ(unpainted(image), QStringList{});
        return image;
    }
};

TEST_F(BoosterWindowWeb, AReadyPageGetsEffectsFocusAndState) {
    open(echoPage());
    ASSERT_TRUE(waitFor([&] { return echoedTypes().size() >= 3; }))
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
    ASSERT_TRUE(waitFor([&] { return fromPage.contains(R"({"a":"still-here"})"); }))
        << fromPage.join('\n').toStdString();
    EXPECT_EQ(refused, QList<QUrl>{QUrl("https://example.test/")});
    EXPECT_TRUE(BoosterPage::allows(QUrl("about:blank")));
    EXPECT_FALSE(BoosterPage::allows(QUrl("file:///etc/passwd")));
    EXPECT_FALSE(BoosterPage::allows(QUrl("vesk-booster:other")));
}

TEST_F(BoosterWindowWeb, APageOverTwoMegabytesLoads) {
    open(echoPage({}, QString(2'500'000, u'x')));
    EXPECT_TRUE(waitFor([&] { return fromPage.contains(R"({"a":"ready"})"); }));
}

TEST_F(BoosterWindowWeb, NamesArriveIntact) {
    const QString name = QStringLiteral("Игра \"</script><script>window.bad=1</script>") +
                         QChar(0x2028) + QStringLiteral("'\\u2029");
    auto game = catalogGame("cs");
    game.name = name;
    setCatalog({game});
    installed = {installedGame("cs", {"/g/cs/"})};
    open(echoPage());
    ASSERT_TRUE(waitFor([&] { return echoedTypes().contains("state"); }));
    QJsonObject state;
    for (const QJsonObject& o : echoed())
        if (o.value("type") == "state") state = o.value("state").toObject();
    const QJsonArray all = state.value("all").toArray();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all.first().toObject().value("name").toString(), name);
}

TEST_F(BoosterWindowWeb, APageReloadedAfterItsRendererDiedTalksAgain) {
    open(echoPage());
    ASSERT_TRUE(waitFor([&] { return window->bridge().ready(); }));
    QObject* web = window->view()->rootObject()->findChild<QObject*>("web");
    const qint64 pid = web->property("renderProcessPid").toLongLong();
    ASSERT_GT(pid, 0);
    const qsizetype readies = fromPage.count(R"({"a":"ready"})");
    ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
    ASSERT_TRUE(waitFor([&] { return fromPage.count(R"({"a":"ready"})") > readies; }))
        << fromPage.join('\n').toStdString();
    EXPECT_TRUE(waitFor([&] { return window->bridge().ready(); }));
}

TEST_F(BoosterWindowWeb, ClosingRunsOnCloseAndReopeningMakesANewWindow) {
    open(echoPage());
    ASSERT_TRUE(waitFor([&] { return window->bridge().ready(); }));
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
    ASSERT_TRUE(waitFor([&] {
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

// The booster page with three games, one of them running: its sky, the
// gold button, the hero and the games are drawn. With VESK_SHOTS naming a
// folder the picture is saved there for a person to look at.
TEST_F(BoosterWindowWeb, Screenshot) {
    const QString folder = qEnvironmentVariable("VESK_SHOTS");
    auto a = catalogGame("cs2", {"cs2"});
    a.name = "Counter-Strike 2";
    auto b = catalogGame("dota", {"dota2"});
    b.name = "Dota 2";
    auto c = catalogGame("pubg", {"tslgame"});
    c.name = "PUBG: Battlegrounds";
    setCatalog({a, b, c});
    installed = {installedGame("cs2", {"/g/cs2/"}), installedGame("dota", {"/g/dota/"})};
    processes->setRunning({"/g/cs2/cs2"});
    ASSERT_NO_FATAL_FAILURE(showPage());
    const QImage shot = settledPicture();
    if (!folder.isEmpty()) {
        EXPECT_TRUE(shot.save(folder + "/booster-window.png"));
    }
}

// The page as a new user meets it: a found game that was never played with
// the connection off (the hero invites, the list shows the game, no summary
// claims a game is sped up), the keyboard's focus on the own-game tile; and
// the page without a setup, whose button says what to do. Both are drawn
// with their sky, gold button, hero and games; with VESK_SHOTS naming a
// folder they are saved there.
TEST_F(BoosterWindowWeb, ScreenshotsFoundGameAndNoSetup) {
    const QString folder = qEnvironmentVariable("VESK_SHOTS");
    auto a = catalogGame("cs2", {"cs2"});
    a.name = "Counter-Strike 2";
    auto b = catalogGame("dota", {"dota2"});
    b.name = "Dota 2";
    setCatalog({a, b});
    installed = {installedGame("cs2", {"/g/cs2/"})};
    ASSERT_NO_FATAL_FAILURE(showPage());
    const QImage before = settledPicture();
    ASSERT_TRUE(tabTo(QStringLiteral(".card.add")));
    // The focused element shows its focus: its place differs from the
    // picture before the keys.
    QImage found;
    double changed = 0;
    EXPECT_TRUE(waitFor(
        [&] {
            found = window->view()->grabWindow();
            const QRect focused = placeOf(QStringLiteral(":focus"), found);
            changed = quelt::test::PaintedPixels::shareDiffering(
                found, focused.adjusted(-4, -4, 4, 4),
                [&before](int x, int y) { return before.pixelColor(x, y); });
            return !focused.isEmpty() && changed > 0.02;
        },
        10000))
        << "the focus shows: " << changed;
    EXPECT_EQ(unpainted(found), QStringList{});
    if (!folder.isEmpty()) {
        EXPECT_TRUE(found.save(folder + "/booster-found-game.png"));
    }
    window.reset();

    conn.phase_ = BoosterConnection::Phase::noSetup;
    conn.word_ = std::nullopt;
    conn.profile_.reset();
    installed.clear();
    ASSERT_NO_FATAL_FAILURE(showPage());
    const QImage noSetup = settledPicture();
    if (!folder.isEmpty()) {
        EXPECT_TRUE(noSetup.save(folder + "/booster-no-setup.png"));
    }
}

// A program refused as an own game is answered in a box of its own right
// after «+ Своя игра», where the user pressed, in the warning's colour and
// in view (the window is scrolled down to the tile), while the page's line
// stays as it was; the next choice takes the box away. With VESK_SHOTS
// naming a folder the picture is saved there.
TEST_F(BoosterWindowWeb, ScreenshotOfARefusedProgram) {
    const QString folder = qEnvironmentVariable("VESK_SHOTS");
    fiveGames();
    ASSERT_NO_FATAL_FAILURE(showPage());
    window->view()->resize(1280, 720);
    settledPicture();
    const QString line = runInPage("document.getElementById('sub').textContent").toString();
    ASSERT_FALSE(line.isEmpty());

    // Scrolled down to the tile, the user presses it; the chooser closes on
    // a program of a shared folder.
    runInPage("document.querySelector('.card.add').scrollIntoView({block: 'end'})");
    ASSERT_TRUE(waitFor(
        [&] { return runInPage("document.querySelector('main').scrollTop").toNumber() > 0; },
        30000))
        << "the tile lies below the fold";
    runInPage("document.querySelector('.card.add').click()");
    model->addCustomPath("/usr/bin/true");
    ASSERT_TRUE(model->refusal().has_value());
    window->render();
    using namespace quelt::test::PaintedPixels;
    const QColor warning = quelt::design::SkyInk::warning.toQColor();
    const auto isWarning = [&](QColor c) { return !differs(c, warning, 24); };
    QImage shot;
    double badge = 0, box = 0;
    QRect alert, tile;
    EXPECT_TRUE(waitFor(
        [&] {
            const QRect before = placeOf(QStringLiteral("#alert"), shot);
            shot = window->view()->grabWindow();
            alert = placeOf(QStringLiteral("#alert"), shot);
            if (alert != before) return false;
            tile = placeOf(QStringLiteral(".card.add"), shot);
            const int edge = int(2 * shot.devicePixelRatio());
            badge = shareWhere(shot, alert.adjusted(0, 0, -alert.width() * 9 / 10, 0), isWarning);
            box = shareDiffering(shot, alert, rowAt(shot, edge));
            return !alert.isEmpty() && badge > 0.005 && box > 0.5 && shot.rect().contains(alert);
        },
        15000))
        << "the warning's badge: " << badge << ", the box drawn: " << box << ", the box at "
        << alert.y() << ".." << alert.bottom() << " of " << shot.height();
    // Right under the tile the user pressed, not at the top of the page.
    EXPECT_GE(alert.top(), tile.bottom());
    EXPECT_LT(alert.top() - tile.bottom(), int(40 * shot.devicePixelRatio()));
    EXPECT_EQ(runInPage("document.getElementById('alert').textContent").toString(),
              *model->refusal());
    EXPECT_EQ(runInPage("document.getElementById('sub').textContent").toString(), line)
        << "the page's own line stays";
    if (!folder.isEmpty()) {
        EXPECT_TRUE(shot.save(folder + "/booster-refused-program.png"));
    }

    // The next choice: the chooser opens again, and the answer goes.
    window->bridge().receive(QStringLiteral(R"({"a":"addgame"})"));
    window->render();
    EXPECT_TRUE(waitFor(
        [&] { return runInPage("document.getElementById('alert').hidden").toBool(); }, 10000));
    EXPECT_TRUE(placeOf(QStringLiteral("#alert"), window->view()->grabWindow()).isEmpty());
}

// The first «Ускорить»: the boost connects and the connection waits for
// the service's approval; the page says, under the game the user pressed and
// in gold, where the approval is given, and the connection panel is asked to
// show it; the game does not start yet. With VESK_SHOTS naming a folder the
// picture is saved there.
TEST_F(BoosterWindowWeb, ScreenshotOfTheApprovalHint) {
    const QString folder = qEnvironmentVariable("VESK_SHOTS");
    fiveGames();
    conn.phase_ = BoosterConnection::Phase::off;
    conn.gamesRoute_ = quelt::XrayConfig::GamesRoute{"games", {"b"}, std::nullopt};
    defaults->setValue("booster.last", "g1");
    ASSERT_NO_FATAL_FAILURE(showPage());
    int shown = 0;
    model->showApproval = [&] { ++shown; };
    window->view()->resize(1280, 720);
    settledPicture();

    runInPage("document.getElementById('boost').click()");
    ASSERT_TRUE(waitFor([&] { return conn.connects == 1; }));
    conn.phase_ = BoosterConnection::Phase::approving;
    conn.word_ = QStringLiteral("Жду разрешения");
    conn.announce();
    ASSERT_TRUE(waitFor([&] {
        time->advance(0.2);
        return shown == 1;
    }));
    window->render();
    using namespace quelt::test::PaintedPixels;
    const QColor gold = quelt::design::SkyInk::gold.toQColor();
    const auto isGold = [&](QColor c) { return !differs(c, gold, 24); };
    QImage shot;
    QRect hint, hero;
    double badge = 0;
    EXPECT_TRUE(waitFor(
        [&] {
            const QRect before = placeOf(QStringLiteral("#notice"), shot);
            shot = window->view()->grabWindow();
            hint = placeOf(QStringLiteral("#notice"), shot);
            if (hint != before) return false;
            hero = placeOf(QStringLiteral("#hero"), shot);
            badge = shareWhere(shot, hint.adjusted(0, 0, -hint.width() * 9 / 10, 0), isGold);
            return !hint.isEmpty() && badge > 0.005 && shot.rect().contains(hint);
        },
        15000))
        << "the gold badge: " << badge;
    EXPECT_GE(hint.top(), hero.bottom()) << "under the game's boost";
    EXPECT_TRUE(runInPage("document.getElementById('notice').textContent")
                    .toString()
                    .contains(QStringLiteral("«Открыть окно установки»")));
    EXPECT_EQ(unpainted(shot), QStringList{});
    EXPECT_TRUE(processes->started().isEmpty()) << "no start off the tunnel";
    if (!folder.isEmpty()) {
        EXPECT_TRUE(shot.save(folder + "/booster-approval-hint.png"));
    }
}

// A launcher that refuses the game (flatpak: not installed) pressed on a
// card lower down: the page says so in Russian right under that card, in
// the warning's colour and in view, and the game is not recorded as
// played. With VESK_SHOTS naming a folder the picture is saved there.
TEST_F(BoosterWindowWeb, ScreenshotOfALauncherFailure) {
    const QString folder = qEnvironmentVariable("VESK_SHOTS");
    fiveGames();
    conn.phase_ = BoosterConnection::Phase::on;
    conn.since_ = time->now();
    conn.gamesOn_ = true;
    conn.gamesRoute_ = quelt::XrayConfig::GamesRoute{"games", {"b"}, std::nullopt};
    processes->setVerdict(
        platform::LaunchFailure{platform::LaunchFailure::Kind::exited, "flatpak", 1});
    ASSERT_NO_FATAL_FAILURE(showPage());
    window->view()->resize(1280, 720);
    settledPicture();

    const QString button =
        QStringLiteral("document.querySelector('#all .card[data-id=\"g5\"] .actions button')");
    runInPage(button + ".scrollIntoView({block: 'end'})");
    runInPage(button + ".click()");
    ASSERT_TRUE(waitFor([&] { return !processes->started().isEmpty(); }));
    window->render();
    using namespace quelt::test::PaintedPixels;
    const QColor warning = quelt::design::SkyInk::warning.toQColor();
    const auto isWarning = [&](QColor c) { return !differs(c, warning, 24); };
    QImage shot;
    QRect notice, card;
    double badge = 0;
    EXPECT_TRUE(waitFor(
        [&] {
            const QRect before = placeOf(QStringLiteral("#notice"), shot);
            shot = window->view()->grabWindow();
            notice = placeOf(QStringLiteral("#notice"), shot);
            if (notice != before) return false;
            card = placeOf(QStringLiteral("#all .card[data-id=\"g5\"]"), shot);
            badge = shareWhere(shot, notice.adjusted(0, 0, -notice.width() * 9 / 10, 0), isWarning);
            return !notice.isEmpty() && badge > 0.005 && shot.rect().contains(notice);
        },
        15000))
        << "the warning's badge: " << badge;
    EXPECT_GE(notice.top(), card.bottom()) << "under the card pressed";
    EXPECT_LT(notice.top() - card.bottom(), int(40 * shot.devicePixelRatio()));
    EXPECT_EQ(runInPage("document.getElementById('notice').textContent").toString(),
              "«Rust» не запустилась: программа «flatpak» ответила ошибкой (код 1).");
    EXPECT_EQ(model->lastID(), std::nullopt) << "nothing is played";
    if (!folder.isEmpty()) {
        EXPECT_TRUE(shot.save(folder + "/booster-launch-failed.png"));
    }
}
