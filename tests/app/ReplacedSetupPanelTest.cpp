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

#include "tray/ConnectionPanelSource.h"
#include "tray/ConnectionUI.h"

#include <QDir>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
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
                                         std::optional<QRect> trayItem = std::nullopt) {
        auto item = std::make_unique<platform::ScriptedStatusItem>();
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
    void replaceThroughThePanel(ConnectionUI& ui) {
        ui.offerSetup(otherLink());
        ASSERT_TRUE(ui.isShown());
        ASSERT_TRUE(child(ui, "setupScreen")->isVisible());
        ASSERT_NO_FATAL_FAILURE(click(ui, "addButton"));
        ASSERT_TRUE(waitFor([&] { return storedLink() == otherLink(); }));
        ASSERT_TRUE(waitFor([&] { return child(ui, "controls")->isVisible(); }));
    }

    test::ConnectionParts parts;
};

}  // namespace

// The old setup failed; the user replaces it: the headline is the new
// setup's (not tried yet, so off), the old failure and its note are gone,
// and the panel is as tall as the controls it shows now, nothing clipped.
TEST_F(ReplacedSetupPanel, ShowsTheNewSetupUntriedAtItsOwnHeight) {
    const QString folder = qEnvironmentVariable("VESK_SHELL_SHOTS");
    if (!folder.isEmpty()) QDir().mkpath(folder);
    ASSERT_NO_FATAL_FAILURE(failTheSetup());
    make();
    auto ui = makeUI();
    ui->showFromMenuBar();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ui->window()));
    QQuickItem* status = child(*ui, "statusLine");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->property("word").toString(), "Интернет через сервер не идёт");
    ui->close();

    ASSERT_NO_FATAL_FAILURE(replaceThroughThePanel(*ui));
    const double offerHeight = ui->panelItem()->height();
    EXPECT_TRUE(waitFor([&] { return status->property("word").toString() == "Включить"; }))
        << status->property("word").toString().toStdString();
    EXPECT_EQ(parts.model->fullPhase(), ConnectionModel::Phase::off());
    EXPECT_EQ(parts.model->trouble(), std::nullopt);
    EXPECT_FALSE(child(*ui, "message")->isVisible()) << "no note of the old setup";

    QQuickItem* panel = ui->panelItem();
    QQuickItem* scroller = child(*ui, "scroller");
    const auto fitted = [&] {
        const int whole = int(std::ceil(panel->implicitHeight()));
        return ui->placement().height() == whole && ui->window()->height() == whole &&
               panel->height() == whole;
    };
    EXPECT_TRUE(waitFor(fitted)) << "placed " << ui->placement().height() << ", window "
                                 << ui->window()->height() << ", panel " << panel->height()
                                 << ", content " << panel->implicitHeight();
    EXPECT_NE(panel->height(), offerHeight) << "not the offer screen's height";
    EXPECT_FALSE(scroller->property("interactive").toBool()) << "nothing is clipped";
    // The last row lies whole above the footer.
    const QRectF viewport = inWindow(scroller);
    EXPECT_TRUE(viewport.adjusted(-0.5, -0.5, 0.5, 0.5).contains(inWindow(child(*ui, "setupLine"))))
        << inWindow(child(*ui, "setupLine")).bottom() << " below " << viewport.bottom();

    if (!folder.isEmpty()) {
        // For a person's eye: the orb's ripple and the status word settle.
        QTest::qWait(600);
        const QString scale = QString::number(ui->window()->devicePixelRatio());
        EXPECT_TRUE(ui->window()->grabWindow().save(
            QDir(folder).filePath(QStringLiteral("panel-replaced-%1x.png").arg(scale))));
    }
    ui->close();
}

// On a 1280 x 720 screen with the desktop's panel at the bottom (and the
// same at 2x), the panel with the last-game card is taller than the room:
// scrolled to its end, the setup line lies whole above the footer, whether
// the card was there at the opening, came while the panel showed, or the
// setup was just replaced.
TEST_F(ReplacedSetupPanel, TheSetupLineComesWholeIntoViewAboveTheFooter) {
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
            QQuickItem* scroller = child(*ui, "scroller");
            QQuickItem* line = child(*ui, "setupLine");
            QQuickItem* footer = child(*ui, "footer");
            ASSERT_TRUE(footer->isVisible());
            EXPECT_TRUE(waitFor([&] {
                return ui->panelItem()->height() == ui->placement().height() &&
                       ui->window()->height() == ui->placement().height();
            }));
            const double end =
                std::max(0.0, scroller->property("contentHeight").toDouble() - scroller->height());
            scroller->setProperty("contentY", end);
            settle();
            const QRectF box = inWindow(line);
            EXPECT_LE(box.bottom(), inWindow(footer).top() + 0.5)
                << "the setup line ends at " << box.bottom() << ", the footer begins at "
                << inWindow(footer).top();
            EXPECT_TRUE(inWindow(scroller).adjusted(-0.5, -0.5, 0.5, 0.5).contains(box));
            ui->close();
            ui.reset();
            parts.model->disconnect();
            if (way == Way::afterReplacing) ASSERT_TRUE(parts.addSetup());
        }
}
