// The popover after the user replaces the setup from an offered link
// («Заменить»): what it shows is the new setup's, never tried yet, not the
// old setup's failure; it takes the height of its new content instead of
// the offer screen's; and on a small screen its last row, the setup line,
// can be brought whole into view above the footer, also once the last-game
// card shows. With VESK_SHELL_SHOTS naming a folder the panel after the
// replacement is saved there (run once as is and once with
// QT_SCALE_FACTOR=2).
#include "BoosterFixture.h"
#include "ConnectionParts.h"
#include "ScriptedStatusItem.h"
#include "VisualTree.h"

#include "shell/AppLaunch.h"

#include "tray/ConnectionPanelSource.h"
#include "tray/ConnectionUI.h"

#include <QDir>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace vesk;

namespace {

using quelt::test::settle;
using quelt::test::waitFor;

class ReplacedSetupPanel : public test::BoosterFixture {
protected:
    void SetUp() override {
        parts.make();
        ASSERT_TRUE(parts.addSetup());
    }

    // The popover at the cursor, on the screen's available area or on
    // `available` when given.
    std::unique_ptr<ConnectionUI> makeUI(std::optional<QRect> available = std::nullopt,
                                         std::optional<QRect> trayItem = std::nullopt,
                                         bool tray = true) {
        auto item = std::make_unique<platform::ScriptedStatusItem>();
        item->available = tray;
        if (trayItem) item->place = *trayItem;
        ConnectionUI::Services services;
        services.statusItem = std::move(item);
        services.cursor = [] { return QPoint(500, 10); };
        if (available) services.screen = [area = *available](QPoint) { return area; };
        return std::make_unique<ConnectionUI>(*parts.model, model.get(), std::move(services));
    }
    static QQuickItem* child(ConnectionUI& ui, const char* name) {
        return quelt::test::findItem(ui.panelItem(), QString::fromLatin1(name));
    }
    // A click in the middle of a panel item, as the user makes it.
    static void click(ConnectionUI& ui, const char* name) {
        QQuickItem* item = child(ui, name);
        ASSERT_TRUE(item) << name;
        ASSERT_TRUE(item->isVisible()) << name;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(ui.window()));
        const QPointF middle = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(ui.window(), Qt::LeftButton, {}, middle.toPoint());
    }
    // The window and its panel take the height placed for the content (all
    // of it, or the room there is), and scrolled to its end the panel shows
    // its last row whole above the footer.
    static bool settled(ConnectionUI& ui, const char* lastRow) {
        // A frame first: the panel's columns are laid out for it.
        QSignalSpy drawn(ui.window(), &QQuickWindow::frameSwapped);
        ui.window()->update();
        if (!drawn.wait(30000)) return false;
        QQuickItem* panel = ui.panelItem();
        QQuickItem* scroller = child(ui, "scroller");
        const int placed = ui.placement().height();
        if (ui.window()->height() != placed || panel->height() != placed) return false;
        const bool whole = placed == int(std::ceil(panel->implicitHeight()));
        if (whole == scroller->property("interactive").toBool()) return false;
        scroller->setProperty(
            "contentY",
            std::max(0.0, scroller->property("contentHeight").toDouble() - scroller->height()));
        return inWindow(scroller)
            .adjusted(-0.5, -0.5, 0.5, 0.5)
            .contains(inWindow(child(ui, lastRow)));
    }
    static QRectF inWindow(const QQuickItem* item) {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }
    QString storedLink() {
        return parts.cache->read(QString(DesktopProfile::linkAccount)).value_or(QString());
    }
    static QString otherLink() { return test::serviceLink().replace("Tok3n", "0ther"); }

    // The old setup was tried: the tunnel came up and nothing passed.
    void failTheSetup() {
        parts.exit.reset();
        parts.connectUp();
        parts.time->advance(7.5);
        settle();
        parts.session().setStatus(platform::TunnelSession::disconnected);
        settle();
        ASSERT_EQ(parts.model->fullPhase(),
                  ConnectionModel::Phase::failed(QStringLiteral("Интернет через сервер не идёт")));
    }

    // Replaces the setup by the offered link through the panel's button.
    void replaceThroughThePanel(ConnectionUI& ui, double* offerHeight = nullptr) {
        ui.offerSetup(otherLink());
        ASSERT_TRUE(ui.isShown());
        ASSERT_TRUE(child(ui, "setupScreen")->isVisible());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(ui.window()));
        if (offerHeight) {
            QQuickItem* panel = ui.panelItem();
            EXPECT_TRUE(waitFor([&] { return settled(ui, "keepSetup"); }))
                << "the offer screen at its height: " << ui.window()->height() << " for "
                << panel->implicitHeight();
            *offerHeight = ui.window()->height();
        }
        ASSERT_NO_FATAL_FAILURE(click(ui, "addButton"));
        ASSERT_TRUE(waitFor([&] { return storedLink() == otherLink(); }));
        ASSERT_TRUE(waitFor([&] { return child(ui, "controls")->isVisible(); }));
    }

    test::ConnectionParts parts;
};

}  // namespace

// The old setup failed; the user replaces it: the headline is the new
// setup's (not tried yet, so off), the old failure and its note are gone,
// and the panel takes the height of the controls it shows now (or the
// room the screen has, scrolling the rest), its last row reachable.
TEST_F(ReplacedSetupPanel, ShowsTheNewSetupUntriedAtItsOwnHeight) {
    vesk::chooseSceneGraph();  // drawn as the program draws on this display
    for (const bool tray : {true, false}) {
        SCOPED_TRACE(tray ? "popover" : "window");
        const QString folder = qEnvironmentVariable("VESK_SHELL_SHOTS");
        if (!folder.isEmpty()) QDir().mkpath(folder);
        ASSERT_NO_FATAL_FAILURE(failTheSetup());
        make();
        auto ui = makeUI(std::nullopt, std::nullopt, tray);
        ui->showFromMenuBar();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(ui->window()));
        QQuickItem* status = child(*ui, "statusLine");
        ASSERT_TRUE(status);
        EXPECT_EQ(status->property("word").toString(), "Интернет через сервер не идёт");
        ui->close();

        double offerHeight = 0;
        ASSERT_NO_FATAL_FAILURE(replaceThroughThePanel(*ui, &offerHeight));
        EXPECT_TRUE(waitFor([&] { return status->property("word").toString() == "Включить"; }))
            << status->property("word").toString().toStdString();
        EXPECT_EQ(parts.model->fullPhase(), ConnectionModel::Phase::off());
        EXPECT_EQ(parts.model->trouble(), std::nullopt);
        EXPECT_FALSE(child(*ui, "message")->isVisible()) << "no note of the old setup";

        QQuickItem* panel = ui->panelItem();
        EXPECT_TRUE(waitFor([&] { return settled(*ui, "setupLine"); }))
            << "placed " << ui->placement().height() << ", window " << ui->window()->height()
            << ", panel " << panel->height() << ", content " << panel->implicitHeight()
            << ", the setup line ends at " << inWindow(child(*ui, "setupLine")).bottom()
            << ", the footer begins at " << inWindow(child(*ui, "footer")).top();
        EXPECT_GT(panel->height(), offerHeight) << "taller than the offer screen";

        if (!folder.isEmpty()) {
            // For a person's eye: the orb's ripple and the status word settle.
            QTest::qWait(600);
            const QString scale = QString::number(ui->window()->devicePixelRatio());
            EXPECT_TRUE(ui->window()->grabWindow().save(
                QDir(folder).filePath(QStringLiteral("panel-replaced-%1x-%2.png")
                                          .arg(scale, tray ? "popover" : "window"))));
        }
        ui->close();
        ui.reset();
        ASSERT_TRUE(parts.addSetup());
    }
}

// On a 1280 x 720 screen with the desktop's panel at the bottom (and the
// same at 2x), the panel with the last-game card is taller than the room:
// scrolled to its end, the setup line lies whole above the footer, whether
// the card was there at the opening, came while the panel showed, or the
// setup was just replaced.
TEST_F(ReplacedSetupPanel, TheSetupLineComesWholeIntoViewAboveTheFooter) {
    vesk::chooseSceneGraph();
    const struct {
        const char* name;
        QRect available;
        QRect item;
    } screens[] = {
        {"1280x720", QRect(0, 0, 1280, 688), QRect(1200, 692, 24, 24)},
        {"1280x720 at 2x", QRect(0, 0, 640, 344), QRect(600, 346, 12, 12)},
    };
    enum class Way { atOpening, whileShown, afterReplacing };
    setCatalog({test::catalogGame(QStringLiteral("cs"), {QStringLiteral("cs2")})});
    installed = {test::installedGame(QStringLiteral("cs"), {QStringLiteral("/g/cs/")})};
    make();
    pass(true);
    for (const auto& screen : screens)
        for (const Way way : {Way::atOpening, Way::whileShown, Way::afterReplacing}) {
            SCOPED_TRACE(screen.name);
            SCOPED_TRACE(int(way));
            defaults->remove(QStringLiteral("booster.last"));
            defaults->remove(QStringLiteral("booster.lastAt"));
            make();
            if (way != Way::whileShown) {
                ASSERT_TRUE(model->play(QStringLiteral("cs")));
                settle();
                ASSERT_TRUE(model->hasLastGame());
            }
            auto ui = makeUI(screen.available, screen.item);
            if (way == Way::afterReplacing) {
                ASSERT_NO_FATAL_FAILURE(replaceThroughThePanel(*ui));
            } else {
                ui->showFromMenuBar();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(ui->window()));
            }
            if (way == Way::whileShown) {
                ASSERT_TRUE(model->play(QStringLiteral("cs")));
                settle();
            }
            ASSERT_TRUE(waitFor([&] { return child(*ui, "lastGameCard") != nullptr; }));
            QQuickItem* footer = child(*ui, "footer");
            ASSERT_TRUE(footer->isVisible());
            EXPECT_TRUE(waitFor([&] { return settled(*ui, "setupLine"); }))
                << "the setup line ends at " << inWindow(child(*ui, "setupLine")).bottom()
                << ", the footer begins at " << inWindow(footer).top();
            if (const QString folder = qEnvironmentVariable("VESK_SHELL_SHOTS");
                !folder.isEmpty() && way == Way::afterReplacing) {
                QDir().mkpath(folder);
                const QString scale = QString::number(ui->window()->devicePixelRatio());
                EXPECT_TRUE(ui->window()->grabWindow().save(QDir(folder).filePath(
                    QStringLiteral("panel-replaced-%1x-on-%2-end.png")
                        .arg(scale, QString::fromLatin1(screen.name).replace(u' ', u'-')))));
            }
            ui->close();
            ui.reset();
            parts.model->disconnect();
            if (way == Way::afterReplacing) {
                ASSERT_TRUE(parts.addSetup());
            }
        }
}

// A setup whose title is too long for one row with its actions: the setup
// line puts its text over «Кабинет · Обновить · Убрать», a row taller. With
// the last-game card on a 1280 x 720 screen (the desktop's panel at the
// bottom), the line still lies whole above the footer as the popover
// opens, with nothing scrolled: at the opening, after «Заменить», at a
// reopening and after a restart of the program. At 2x (half the points)
// the panel cannot hold it all: it shows that it scrolls, and scrolled to
// its end the line lies whole above the footer. With VESK_SHELL_SHOTS
// naming a folder, the panel as it opens is saved there.
TEST_F(ReplacedSetupPanel, AWrappedSetupLineLiesWholeAboveTheFooter) {
    vesk::chooseSceneGraph();
    parts.body.replace("\"title\":\"Дом\"",
                       "\"title\":\"Работа и дом — семейная подписка на троих\"");
    ASSERT_TRUE(parts.addSetup());
    const struct {
        const char* name;
        QRect available;
        QRect item;
        bool fits;  // the whole panel fits the room, unscrolled
    } screens[] = {
        {"1280x720", QRect(0, 0, 1280, 688), QRect(1200, 692, 24, 24), true},
        {"1280x720 at 2x", QRect(0, 0, 640, 344), QRect(600, 346, 12, 12), false},
    };
    enum class Way { atOpening, afterReplacing, reopening, afterRestart };
    ASSERT_NO_FATAL_FAILURE(playOneGame());
    ASSERT_TRUE(model->hasLastGame());
    for (const auto& screen : screens)
        for (const Way way :
             {Way::atOpening, Way::afterReplacing, Way::reopening, Way::afterRestart}) {
            SCOPED_TRACE(screen.name);
            SCOPED_TRACE(int(way));
            if (way == Way::afterRestart) make();  // the booster's records read anew
            auto ui = makeUI(screen.available, screen.item);
            if (way == Way::afterReplacing) {
                parts.body.replace("Работа и дом", "Работа и дача");
                ASSERT_NO_FATAL_FAILURE(replaceThroughThePanel(*ui));
                ui->close();
            }
            if (way == Way::reopening) {
                ui->showFromMenuBar();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(ui->window()));
                ui->close();
            }
            ui->showFromMenuBar();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(ui->window()));
            ASSERT_TRUE(waitFor([&] { return child(*ui, "lastGameCard") != nullptr; }));
            QQuickItem* line = child(*ui, "setupLine");
            ASSERT_TRUE(line->isVisible());
            EXPECT_FALSE(line->property("fitsRow").toBool()) << "the title over the actions";
            QQuickItem* actions = child(*ui, "setupActions");
            QQuickItem* scroller = child(*ui, "scroller");
            QQuickItem* footer = child(*ui, "footer");
            // A frame first: the panel's columns are laid out for it.
            QSignalSpy drawn(ui->window(), &QQuickWindow::frameSwapped);
            ui->window()->update();
            ASSERT_TRUE(drawn.wait(10000));
            EXPECT_EQ(scroller->property("contentY").toDouble(), 0) << "opened at the top";
            const auto wholeInView = [&] {
                const QRectF view = inWindow(scroller).adjusted(-0.5, -0.5, 0.5, 0.5);
                return view.contains(inWindow(line)) && view.contains(inWindow(actions)) &&
                       inWindow(actions).bottom() <= inWindow(footer).top() + 0.5;
            };
            if (screen.fits) {
                EXPECT_TRUE(waitFor(wholeInView))
                    << "the actions end at " << inWindow(actions).bottom()
                    << ", the footer begins at " << inWindow(footer).top() << ", content "
                    << ui->panelItem()->implicitHeight() << " in " << ui->placement().height();
                EXPECT_FALSE(scroller->property("interactive").toBool());
            } else {
                EXPECT_TRUE(child(*ui, "scrollIndicator")->isVisible()) << "it shows it scrolls";
                EXPECT_TRUE(waitFor([&] { return settled(*ui, "setupLine"); }));
                EXPECT_TRUE(wholeInView());
            }
            if (const QString folder = qEnvironmentVariable("VESK_SHELL_SHOTS");
                !folder.isEmpty() && way == Way::atOpening) {
                QDir().mkpath(folder);
                scroller->setProperty("contentY", 0);
                QTest::qWait(600);  // for a person's eye: the orb settles
                const QString scale = QString::number(ui->window()->devicePixelRatio());
                EXPECT_TRUE(ui->window()->grabWindow().save(QDir(folder).filePath(
                    QStringLiteral("panel-wrapped-setup-line-%1x-on-%2.png")
                        .arg(scale, QString::fromLatin1(screen.name).replace(u' ', u'-')))));
            }
            ui->close();
            ui.reset();
        }
}
