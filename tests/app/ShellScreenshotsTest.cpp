// Screenshots of the tray popover for a person to look at: the panel while
// off, approving (also with the installation dialog open), failed (also for
// a missing core) and on (also with the server list open or with the
// games note naming its server and latency), the setup screen, and a link
// from outside offered to replace the setup. Runs only when VESK_SHELL_SHOTS
// names a folder (under Xvfb: VESK_SHELL_SHOTS=/tmp/shots QT_QPA_PLATFORM=xcb tools/test-session.sh
// build/tests/app/app_tests --gtest_filter=ShellScreenshots.*), except the
// popover on its screen, whose pixels are checked on every run.
#include "BoosterFixture.h"
#include "ConnectionParts.h"
#include "PaintedPixels.h"
#include "ScriptedStatusItem.h"
#include "TestSupport.h"

#include "VisualTree.h"
#include "shell/AppLaunch.h"

#include "tray/ConnectionPanelSource.h"
#include "tray/ConnectionUI.h"
#include "tray/PopoverPlacement.h"
#include "vpn/ServiceActivation.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

#include <cmath>
#include <string_view>

using namespace vesk;

namespace {

struct Shot {
    const char* name;
    std::function<void(test::ConnectionParts&)> arrange;
    bool openList = false;
    QString offered;  // a link offered from outside
};

void connectUp(test::ConnectionParts& parts) {
    parts.model->connect();
    parts.activation->finish();
    parts.settle();
    parts.session().setStatus(platform::TunnelSession::connecting);
    // Up for an hour and a quarter, so the running clock shows.
    parts.session().setConnectedDate(QDateTime::currentDateTimeUtc().addSecs(-4500));
    parts.session().setStatus(platform::TunnelSession::connected);
    parts.settle();
}

}  // namespace

TEST(ShellScreenshots, PanelInEveryPhase) {
    const QString folder = qEnvironmentVariable("VESK_SHELL_SHOTS");
    if (folder.isEmpty()) GTEST_SKIP() << "set VESK_SHELL_SHOTS to a folder";
    vesk::chooseSceneGraph();  // drawn as the program draws on this display
    QDir().mkpath(folder);
    const Shot shots[] = {
        {"setup", [](test::ConnectionParts&) {}},
        {"off", [](test::ConnectionParts& p) { p.addSetup(); }},
        {"approving",
         [](test::ConnectionParts& p) {
             p.addSetup();
             p.model->connect();
             p.activation->askApproval();
         }},
        {"approving-prompt-open",
         [](test::ConnectionParts& p) {
             p.addSetup();
             p.model->connect();
             p.activation->askApproval();
             p.activation->showPrompt(true);
         }},
        {"core-missing",
         [](test::ConnectionParts& p) {
             p.addSetup();
             p.model->connect();
             p.activation->askApproval();
             p.activation->fail(
                 platform::ServiceActivation::serviceDomain(), 3,
                 QStringLiteral("Ядро подключения не найдено. Установи Xray и попробуй ещё раз."));
         }},
        {"failed",
         [](test::ConnectionParts& p) {
             p.addSetup();
             p.model->connect();
             p.activation->finish();
             p.settle();
             p.session().setStatus(platform::TunnelSession::connecting);
             p.session().setStatus(platform::TunnelSession::disconnected);
         }},
        {"on",
         [](test::ConnectionParts& p) {
             p.addSetup();
             connectUp(p);
         }},
        {"on-servers",
         [](test::ConnectionParts& p) {
             p.addSetup();
             p.model->measurePings(true);
             p.settle();
             connectUp(p);
         },
         true},
        // At the ordinary text size a one-digit figure ends the games note
        // right at the line's end.
        {"games-note",
         [](test::ConnectionParts& p) {
             p.addSetup();
             connectUp(p);
             p.gamesThrough(QStringLiteral("gm-1"), 7);
         }},
        {"replace", [](test::ConnectionParts& p) { p.addSetup(); }, false,
         test::serviceLink().replace(QStringLiteral("Tok3n"), QStringLiteral("0ther"))},
    };
    for (const Shot& shot : shots) {
        test::ConnectionParts parts;
        parts.make();
        shot.arrange(parts);
        parts.settle();
        ConnectionUI::Services services;
        services.statusItem = std::make_unique<platform::ScriptedStatusItem>();
        services.cursor = [] { return QPoint(400, 0); };
        ConnectionUI ui(*parts.model, nullptr, std::move(services));
        if (shot.offered.isEmpty())
            ui.showFromMenuBar();
        else
            ui.offerSetup(shot.offered);
        ASSERT_TRUE(ui.isShown()) << shot.name;
        if (shot.openList) ui.panel()->flipChoosing();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(ui.window()));
        // The orb's ripple, the status word and the list settle.
        QTest::qWait(1200);
        const QImage image = ui.window()->grabWindow();
        EXPECT_TRUE(image.save(QDir(folder).filePath(
            QStringLiteral("panel-%1.png").arg(QString::fromLatin1(shot.name)))));
        ui.close();
    }
}

class ShellScreenshotsGames : public test::BoosterFixture {};

// The popover with the last-game card (its game found here, with its wide
// picture) and the keyboard's focus on "Открыть кинозал".
TEST_F(ShellScreenshotsGames, CardAndKeyboardFocus) {
    const QString folder = qEnvironmentVariable("VESK_SHELL_SHOTS");
    if (folder.isEmpty()) GTEST_SKIP() << "set VESK_SHELL_SHOTS to a folder";
    vesk::chooseSceneGraph();  // drawn as the program draws on this display
    QDir().mkpath(folder);
    test::ConnectionParts parts;
    parts.make();
    ASSERT_TRUE(parts.addSetup());
    QImage hero(960, 310, QImage::Format_RGB32);
    QPainter painter(&hero);
    QLinearGradient sky(0, 0, 960, 310);
    sky.setColorAt(0, QColor(214, 140, 60));
    sky.setColorAt(1, QColor(40, 70, 150));
    painter.fillRect(hero.rect(), sky);
    painter.end();
    const QString heroPath = dir.filePath(QStringLiteral("hero.jpg"));
    ASSERT_TRUE(hero.save(heroPath));
    setCatalog({test::catalogGame(QStringLiteral("cs"), {QStringLiteral("cs2")})});
    installed = {test::installedGame(QStringLiteral("cs"), {QStringLiteral("/g/cs/")})};
    installed[0].hero = heroPath;
    make();
    pass(true);
    ASSERT_TRUE(model->play(QStringLiteral("cs")));
    settle();

    ConnectionUI::Services services;
    services.statusItem = std::make_unique<platform::ScriptedStatusItem>();
    services.cursor = [] { return QPoint(400, 0); };
    ConnectionUI ui(*parts.model, model.get(), std::move(services));
    ui.showFromMenuBar();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ui.window()));
    QTest::qWait(600);
    for (int i = 0; i < 20; ++i) {
        const QQuickItem* focused = ui.window()->activeFocusItem();
        if (focused && focused->objectName() == u"openCinema") break;
        QTest::keyClick(ui.window(), Qt::Key_Tab);
    }
    ASSERT_EQ(ui.window()->activeFocusItem()->objectName(), QStringLiteral("openCinema"));
    QTest::qWait(600);
    EXPECT_TRUE(ui.window()->grabWindow().save(
        QDir(folder).filePath(QStringLiteral("panel-card-focus.png"))));
    ui.close();
}

// The popover on the screen it opens on, waiting for approval and with the
// last-game card, above a tray item at the screen's bottom right (and, with
// no tray, as the «Связь» window): the panel fits the screen and scrolls,
// and the card is drawn once scrolled into view. With VESK_SHELL_SHOTS set,
// the whole screen is saved at the panel's top, at the card and at its end
// (under Xvfb at 1280 x 720, QT_SCALE_FACTOR=2 for 2x).
TEST_F(ShellScreenshotsGames, ApprovalAndLastGameOnTheScreen) {
    using namespace quelt::test::PaintedPixels;
    const QString folder = qEnvironmentVariable("VESK_SHELL_SHOTS");
    if (!folder.isEmpty()) QDir().mkpath(folder);
    vesk::chooseSceneGraph();  // drawn as the program draws on this display
    test::ConnectionParts parts;
    parts.make();
    ASSERT_TRUE(parts.addSetup());
    setCatalog({test::catalogGame(QStringLiteral("cs"), {QStringLiteral("cs2")})});
    installed = {test::installedGame(QStringLiteral("cs"), {QStringLiteral("/g/cs/")})};
    make();
    pass(true);
    ASSERT_TRUE(model->play(QStringLiteral("cs")));
    settle();
    parts.model->connect();
    parts.activation->askApproval();
    parts.settle();

    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRect available = screen->availableGeometry();
    const QRect whole = screen->geometry();
    const QString scale = QString::number(screen->devicePixelRatio());
    for (const bool tray : {true, false}) {
        SCOPED_TRACE(tray ? "under the tray item" : "as a window");
        auto item = std::make_unique<platform::ScriptedStatusItem>();
        item->available = tray;
        // A cell of a tray along the bottom edge 32 pixels high, as the
        // stand-in tray under Xvfb draws it.
        const int strip = int(std::ceil(32 / screen->devicePixelRatio()));
        const QRect trayItem(whole.x() + whole.width() - 44, whole.y() + whole.height() - strip, 24,
                             strip);
        item->place = trayItem;
        ConnectionUI::Services services;
        services.statusItem = std::move(item);
        services.cursor = [trayItem] { return trayItem.center(); };
        ConnectionUI ui(*parts.model, model.get(), std::move(services));
        ui.showFromMenuBar();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(ui.window()));
        const QRect placed = ui.placement();
        EXPECT_TRUE(available.contains(placed));
        if (tray) EXPECT_LE(placed.y() + placed.height(), trayItem.y() - PopoverPlacement::gap);
        EXPECT_EQ(ui.panelItem()->height(), placed.height());

        QQuickItem* scroller = quelt::test::findItem(ui.panelItem(), QStringLiteral("scroller"));
        QQuickItem* card = quelt::test::findItem(ui.panelItem(), QStringLiteral("lastGameCard"));
        ASSERT_TRUE(scroller && card);
        const double end =
            std::max(0.0, scroller->property("contentHeight").toDouble() - scroller->height());
        const auto* content = scroller->property("contentItem").value<QQuickItem*>();
        const auto topOf = [content](const char* name) {
            return quelt::test::findItem(content->parentItem(), QString::fromLatin1(name))
                ->mapToItem(content, QPointF())
                .y();
        };
        const struct {
            const char* name;
            double contentY;
        } stops[] = {{"top", 0},
                     {"approval", std::min(end, topOf("approvalCard") - 8)},
                     {"card", std::min(end, topOf("lastGameCard") - 8)},
                     {"end", end}};
        for (const auto& stop : stops) {
            scroller->setProperty("contentY", stop.contentY);
            // For a person's eye: the orb's ripple and the status word settle.
            if (!folder.isEmpty()) QTest::qWait(600);
            const QImage image = ui.window()->grabWindow();
            if (std::string_view(stop.name) == "card") {
                const QRect box =
                    inPixels(card->mapRectToScene(QRectF(0, 0, card->width(), card->height())),
                             image.devicePixelRatio());
                const int beside = box.left() - int(5 * image.devicePixelRatio());
                // An empty place shows the glass beside it: next to nothing
                // differs there.
                EXPECT_GT(shareDiffering(image, box, rowAt(image, beside)), 0.25)
                    << "the card is drawn";
            }
            if (!folder.isEmpty()) {
                const QPixmap shot = screen->grabWindow(0);
                EXPECT_TRUE(shot.save(QDir(folder).filePath(
                    QStringLiteral("screen-%1x-%2-%3.png")
                        .arg(scale, tray ? QStringLiteral("tray") : QStringLiteral("window"),
                             QString::fromLatin1(stop.name)))));
            }
        }
        ui.close();
    }
}
