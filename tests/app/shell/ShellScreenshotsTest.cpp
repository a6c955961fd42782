// The tray popover as the user sees it: the panel while off, approving (also
// with the installation dialog open), failed (also for a missing core) and
// on (also with the server list open or with the games note naming its
// server and latency), the setup screen, a link from outside offered to
// replace the setup, the last-game card with the keyboard's focus, and the
// popover on its screen. Every picture is checked: the panel's sky at its
// edge, the parts of its phase drawn over the sky, and its gold where a
// switch or a button shows it; opened with no key pressed, none shows a
// focus ring. With VESK_SHELL_SHOTS naming a folder the pictures are saved
// there for a person to look at (under Xvfb: VESK_SHELL_SHOTS=/tmp/shots
// QT_QPA_PLATFORM=xcb tools/test-session.sh build/tests/app/app_tests
// --gtest_filter=ShellScreenshots*).
#include "BoosterFixture.h"
#include "ConnectionParts.h"
#include "PaintedPixels.h"
#include "ScriptedStatusItem.h"
#include "TestSupport.h"
#include "TrayOverParts.h"

#include "VisualTree.h"
#include "shell/AppLaunch.h"
#include "tokens/SkyInk.h"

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
using namespace quelt::test::PaintedPixels;

namespace {

using quelt::test::settle;
using quelt::test::waitFor;

struct Shot {
    const char* name;
    std::function<void(test::ConnectionParts&)> arrange;
    bool openList = false;
    QString offered;  // a link offered from outside
    // The parts the phase draws over the sky, and the one drawn in gold.
    QStringList drawn;
    const char* gold = nullptr;
};

// The share of the pixels of `box` that are the panel's gold, as a switch
// that is on, the sun button and the focus ring draw it.
double goldShare(const QImage& image, QRect box) {
    return 1 - shareDiffering(image, box, flat(quelt::design::SkyInk::gold.toQColor()), 40);
}

// The box of an item in a picture of its window.
QRect boxOf(const QImage& image, const QQuickItem* item) {
    return inPixels(item->mapRectToScene(QRectF(0, 0, item->width(), item->height())),
                    image.devicePixelRatio());
}

// What a picture of the panel fails to show, one line each; empty when it
// shows the sky at its edge, every part of `drawn` over it and, if given,
// the gold of `gold`.
QStringList unpainted(const QImage& image, QQuickItem* panel, const QStringList& drawn,
                      const char* gold) {
    QStringList missing;
    const auto say = [&missing](const QString& what, double share) {
        missing.append(QStringLiteral("%1 (%2)").arg(what).arg(share, 0, 'f', 3));
    };
    if (image.isNull()) return {QStringLiteral("no picture")};
    // The sky at the panel's left edge: navy, neither black nor the
    // window's white.
    const int edge = int(2 * image.devicePixelRatio());
    const QColor sky = image.pixelColor(edge, image.height() / 2);
    if (!(sky.blue() > sky.red() + 20 && sky.value() > 30 && sky.value() < 200))
        say(QStringLiteral("the sky at the edge is %1").arg(sky.name()), 0);
    // The setup screen, the sparest phase, draws some 7.7 % over its sky
    // (a blank panel none): its title, field, text and buttons are checked
    // one by one below.
    const double over = shareDiffering(image, image.rect(), rowAt(image, edge));
    if (over < 0.06) say(QStringLiteral("little is drawn over the sky"), over);
    for (const QString& name : drawn) {
        QQuickItem* item = quelt::test::findItem(panel, name);
        if (!item || !item->isVisible() || item->width() <= 0 || item->height() <= 0) {
            missing.append(name + QStringLiteral(" is not shown"));
            continue;
        }
        const double share = shareDiffering(image, boxOf(image, item), rowAt(image, edge));
        if (share < 0.05) say(name + QStringLiteral(" is not drawn"), share);
    }
    if (gold) {
        QQuickItem* item = quelt::test::findItem(panel, QString::fromLatin1(gold));
        const double share = item ? goldShare(image, boxOf(image, item)) : 0;
        if (share < 0.02) say(QString::fromLatin1(gold) + QStringLiteral(" is not gold"), share);
    }
    return missing;
}

// The status word has come in (it fades and slides in when the phase
// names it) and the clock's fade is over.
bool wordsSettled(QQuickItem* panel) {
    const QQuickItem* word = quelt::test::findItem(panel, QStringLiteral("statusWord"));
    const QQuickItem* clock = quelt::test::findItem(panel, QStringLiteral("statusClock"));
    return (!word || (word->opacity() == 1 && word->y() == 0)) &&
           (!clock || clock->opacity() == 0 || clock->opacity() == 1);
}

// Waits for the panel's window to show what `unpainted` asks for (its
// pictures load, its words come in), and returns its picture.
QImage settledPicture(QQuickWindow* window, QQuickItem* panel, const QStringList& drawn,
                      const char* gold) {
    QImage image;
    const bool shown = QTest::qWaitFor(
        [&] {
            if (!wordsSettled(panel)) return false;
            image = window->grabWindow();
            return unpainted(image, panel, drawn, gold).isEmpty();
        },
        30000);
    EXPECT_TRUE(shown);
    EXPECT_EQ(unpainted(image, panel, drawn, gold), QStringList{});
    return image;
}

void connectUp(test::ConnectionParts& parts) {
    parts.model->connect();
    parts.activation->finish();
    settle();
    parts.session().setStatus(platform::TunnelSession::connecting);
    // Up for an hour and a quarter, so the running clock shows.
    parts.session().setConnectedDate(QDateTime::currentDateTimeUtc().addSecs(-4500));
    parts.session().setStatus(platform::TunnelSession::connected);
    settle();
}

}  // namespace

TEST(ShellScreenshots, PanelInEveryPhase) {
    const QString folder = qEnvironmentVariable("VESK_SHELL_SHOTS");
    if (!folder.isEmpty()) QDir().mkpath(folder);
    vesk::chooseSceneGraph();  // drawn as the program draws on this display
    const QStringList panel = {QStringLiteral("orb"), QStringLiteral("statusWord"),
                               QStringLiteral("serverCard")};
    const QStringList setup = {QStringLiteral("setupTitle"), QStringLiteral("linkField")};
    const auto with = [](QStringList names, const char* more) {
        names.append(QString::fromLatin1(more));
        return names;
    };
    const Shot shots[] = {
        {"setup",
         [](test::ConnectionParts&) {},
         false,
         {},
         with(setup, "setupExplanation"),
         nullptr},
        {"off", [](test::ConnectionParts& p) { p.addSetup(); }, false, {}, panel, "gamesSwitch"},
        {"approving",
         [](test::ConnectionParts& p) {
             p.addSetup();
             p.model->connect();
             p.activation->askApproval();
         },
         false,
         {},
         with(panel, "approvalCard"),
         "gamesSwitch"},
        {"approving-prompt-open",
         [](test::ConnectionParts& p) {
             p.addSetup();
             p.model->connect();
             p.activation->askApproval();
             p.activation->showPrompt(true);
         },
         false,
         {},
         with(panel, "approvalCard"),
         "gamesSwitch"},
        {"core-missing",
         [](test::ConnectionParts& p) {
             p.addSetup();
             p.model->connect();
             p.activation->askApproval();
             p.activation->fail(
                 platform::ServiceActivation::serviceDomain(), 3,
                 QStringLiteral("Ядро подключения не найдено. Установи Xray и попробуй ещё раз."));
         },
         false,
         {},
         with(panel, "message"),
         "gamesSwitch"},
        {"failed",
         [](test::ConnectionParts& p) {
             p.addSetup();
             p.model->connect();
             p.activation->finish();
             settle();
             p.session().setStatus(platform::TunnelSession::connecting);
             p.session().setStatus(platform::TunnelSession::disconnected);
         },
         false,
         {},
         panel,
         "gamesSwitch"},
        {"on",
         [](test::ConnectionParts& p) {
             p.addSetup();
             connectUp(p);
         },
         false,
         {},
         with(panel, "statusClock"),
         "gamesSwitch"},
        {"on-servers",
         [](test::ConnectionParts& p) {
             p.addSetup();
             p.model->measurePings(true);
             settle();
             connectUp(p);
         },
         true,
         {},
         with(panel, "serverList"),
         "serverAction"},
        // At the ordinary text size a one-digit figure ends the games note
        // right at the line's end.
        {"games-note",
         [](test::ConnectionParts& p) {
             p.addSetup();
             connectUp(p);
             p.gamesThrough(QStringLiteral("gm-1"), 7);
         },
         false,
         {},
         with(panel, "gamesNote"),
         "gamesSwitch"},
        {"replace", [](test::ConnectionParts& p) { p.addSetup(); }, false,
         test::serviceLink().replace(QStringLiteral("Tok3n"), QStringLiteral("0ther")),
         with(setup, "keepSetup"), "addButton"},
    };
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.name);
        test::ConnectionParts parts;
        parts.make();
        shot.arrange(parts);
        settle();
        ConnectionUI::Services services;
        services.statusItem = std::make_unique<platform::ScriptedStatusItem>();
        services.cursor = [] { return QPoint(400, 0); };
        ConnectionUI ui(*parts.model, nullptr, std::move(services));
        if (shot.offered.isEmpty())
            ui.showFromMenuBar();
        else
            ui.offerSetup(shot.offered);
        ASSERT_TRUE(ui.isShown());
        if (shot.openList) ui.panel()->flipChoosing();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(ui.window()));
        if (shot.openList) {
            // The list opens to its full height.
            QQuickItem* list = quelt::test::findItem(ui.panelItem(), QStringLiteral("serverList"));
            ASSERT_TRUE(list);
            EXPECT_TRUE(QTest::qWaitFor(
                [list] {
                    for (const QQuickItem* child : list->childItems())
                        if (child->inherits("QQuickFlickable"))
                            return child->height() > 0 && list->height() >= 1 + child->height();
                    return false;
                },
                30000));
        }
        const QImage image = settledPicture(ui.window(), ui.panelItem(), shot.drawn, shot.gold);
        // Opened as from the tray, with no key pressed: no focus ring.
        QQuickItem* ring = quelt::test::findItem(ui.panelItem(), QStringLiteral("focusRing"));
        ASSERT_TRUE(ring);
        EXPECT_FALSE(ring->isVisible());
        if (!folder.isEmpty()) {
            EXPECT_TRUE(image.save(QDir(folder).filePath(
                QStringLiteral("panel-%1.png").arg(QString::fromLatin1(shot.name)))));
        }
        ui.close();
    }
}

class ShellScreenshotsGames : public test::BoosterFixture {};

// The popover with the last-game card (its game found here, with its wide
// picture) and the keyboard's focus on "Открыть кинозал": the card shows
// its picture's warm colours over the navy sky, the ring is gold.
TEST_F(ShellScreenshotsGames, CardAndKeyboardFocus) {
    const QString folder = qEnvironmentVariable("VESK_SHELL_SHOTS");
    if (!folder.isEmpty()) QDir().mkpath(folder);
    vesk::chooseSceneGraph();  // drawn as the program draws on this display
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
    ASSERT_NO_FATAL_FAILURE(playOneGame(heroPath));

    const auto shown = vesk::test::openTrayWithGames(parts, model.get());
    ConnectionUI& ui = *shown;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ui.window()));
    const QStringList drawn = {QStringLiteral("orb"), QStringLiteral("lastGameCard"),
                               QStringLiteral("openCinema")};
    settledPicture(ui.window(), ui.panelItem(), drawn, "gamesSwitch");
    for (int i = 0; i < 20; ++i) {
        const QQuickItem* focused = ui.window()->activeFocusItem();
        if (focused && focused->objectName() == u"openCinema") break;
        QTest::keyClick(ui.window(), Qt::Key_Tab);
    }
    ASSERT_EQ(ui.window()->activeFocusItem()->objectName(), QStringLiteral("openCinema"));
    const QImage image = settledPicture(ui.window(), ui.panelItem(), drawn, "focusRing");
    // The card's picture: its orange half shows through, warmer than any
    // sky of the panel.
    QQuickItem* card = quelt::test::findItem(ui.panelItem(), QStringLiteral("lastGameCard"));
    const QRect box = boxOf(image, card);
    const QRect left(box.left(), box.top(), box.width() / 4, box.height());
    const double warm = shareWhere(image, left, [](QColor c) { return c.red() > c.blue() + 10; });
    EXPECT_GT(warm, 0.3) << "the card's left quarter is warm";
    // The ring lies around the focused button, not elsewhere.
    const QRect ring =
        boxOf(image, quelt::test::findItem(ui.panelItem(), QStringLiteral("focusRing")));
    EXPECT_TRUE(ring.contains(boxOf(image, ui.window()->activeFocusItem()).adjusted(1, 1, -1, -1)));
    if (!folder.isEmpty()) {
        EXPECT_TRUE(image.save(QDir(folder).filePath(QStringLiteral("panel-card-focus.png"))));
    }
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
    ASSERT_NO_FATAL_FAILURE(playOneGame());
    parts.model->connect();
    parts.activation->askApproval();
    settle();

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
        if (tray) {
            EXPECT_LE(placed.y() + placed.height(), trayItem.y() - PopoverPlacement::gap);
        }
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
