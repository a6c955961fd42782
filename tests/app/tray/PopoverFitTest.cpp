// The popover on the screens of small laptops, at 1x and 2x: its window
// stays inside the screen and off the tray item's edge, its panel takes the
// window's height and scrolls the rest, and every control comes into view
// when the keyboard reaches it; the approval card comes into view when it
// appears. The panel is at its tallest here: waiting for approval, with the
// last-game card.
#include "BoosterFixture.h"
#include "ConnectionParts.h"
#include "ScriptedStatusItem.h"
#include "VisualTree.h"

#include "tray/ConnectionPanelSource.h"
#include "tray/ConnectionUI.h"
#include "tray/PopoverPlacement.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <cmath>

using namespace vesk;

namespace {

using quelt::test::settle;
using quelt::test::waitFor;

struct Screen {
    const char* name;
    QRect available;  // in points
    QRect item;       // the tray item
};

// 1280 x 720 and 1366 x 768, at 1x and at 2x (half as many points), with
// the desktop's panel at the bottom or the top.
const Screen screens[] = {
    {"1280x720 bottom", QRect(0, 0, 1280, 688), QRect(1200, 692, 24, 24)},
    {"1280x720 top", QRect(0, 28, 1280, 692), QRect(1200, 2, 24, 24)},
    {"1366x768 bottom", QRect(0, 0, 1366, 736), QRect(1300, 740, 24, 24)},
    {"1366x768 top", QRect(0, 28, 1366, 740), QRect(1300, 2, 24, 24)},
    {"1280x720 at 2x bottom", QRect(0, 0, 640, 344), QRect(600, 346, 12, 12)},
    {"1280x720 at 2x top", QRect(0, 14, 640, 346), QRect(600, 1, 12, 12)},
    {"1366x768 at 2x bottom", QRect(0, 0, 683, 368), QRect(650, 370, 12, 12)},
    {"1366x768 at 2x top", QRect(0, 14, 683, 370), QRect(650, 1, 12, 12)},
};

class PopoverFit : public test::BoosterFixture {
protected:
    void SetUp() override {
        parts.make();
        ASSERT_TRUE(parts.addSetup());
        ASSERT_NO_FATAL_FAILURE(playOneGame());
    }

    std::unique_ptr<ConnectionUI> makeUI(const Screen& screen) {
        auto item = std::make_unique<platform::ScriptedStatusItem>();
        item->place = screen.item;
        ConnectionUI::Services services;
        services.statusItem = std::move(item);
        services.screen = [available = screen.available](QPoint) { return available; };
        return std::make_unique<ConnectionUI>(*parts.model, model.get(), std::move(services));
    }
    static QQuickItem* child(ConnectionUI& ui, const char* name) {
        return quelt::test::findItem(ui.panelItem(), QString::fromLatin1(name));
    }
    // An item's rectangle in the popover's window.
    static QRectF inWindow(const QQuickItem* item) {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }

    test::ConnectionParts parts;
};

}  // namespace

TEST_F(PopoverFit, TheWindowFitsTheScreenAndTheKeyboardReachesEveryControl) {
    parts.model->connect();
    parts.activation->askApproval();
    settle();
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.name);
        auto ui = makeUI(screen);
        ui->showFromMenuBar();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(ui->window()));
        ASSERT_TRUE(child(*ui, "approvalCard")->isVisible());
        ASSERT_TRUE(child(*ui, "lastGameCard"));

        const QRect placed = ui->placement();
        EXPECT_TRUE(screen.available.contains(placed)) << placed.y() << "+" << placed.height();
        EXPECT_FALSE(placed.intersects(
            screen.item.adjusted(0, -PopoverPlacement::gap + 1, 0, PopoverPlacement::gap - 1)))
            << "the tray item's edge stays uncovered";
        EXPECT_EQ(ui->window()->geometry(), placed);
        QQuickItem* panel = ui->panelItem();
        EXPECT_EQ(panel->height(), placed.height()) << "the panel takes the window's height";
        const bool tooTall = panel->implicitHeight() > placed.height();
        QQuickItem* scroller = child(*ui, "scroller");
        EXPECT_EQ(scroller->property("interactive").toBool(), tooTall);
        EXPECT_EQ(child(*ui, "scrollIndicator")->isVisible(), tooTall);
        EXPECT_TRUE(tooTall || placed.height() == std::ceil(panel->implicitHeight()));

        // Tab round the panel once: each control lies whole in the window
        // and, outside the footer, above it.
        const QRectF viewport = inWindow(scroller);
        QStringList reached;
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(ui->window(), Qt::Key_Tab);
            const QQuickItem* focused = ui->window()->activeFocusItem();
            ASSERT_TRUE(focused);
            if (reached.contains(focused->objectName())) break;
            reached.append(focused->objectName());
            const QRectF box = inWindow(focused);
            const bool inFooter = child(*ui, "footer")->isAncestorOf(focused);
            const QRectF room = inFooter ? QRectF(QPointF(0, 0), ui->window()->size()) : viewport;
            EXPECT_TRUE(room.adjusted(-0.5, -0.5, 0.5, 0.5).contains(box))
                << focused->objectName().toStdString() << " at " << box.y() << "+" << box.height()
                << " outside " << room.y() << "+" << room.height();
        }
        for (const char* name : {"orb", "approveButton", "serverHeader", "gamesSwitch",
                                 "playButton", "keepOnSwitch", "setupForget", "openCinema", "quit"})
            EXPECT_TRUE(reached.contains(QLatin1String(name)))
                << name << " not reached: " << reached.join(u' ').toStdString();
        ui->close();
    }
}

TEST_F(PopoverFit, TheApprovalCardComesIntoViewWhenItAppears) {
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.name);
        auto ui = makeUI(screen);
        ui->showFromMenuBar();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(ui->window()));
        QQuickItem* scroller = child(*ui, "scroller");
        EXPECT_EQ(scroller->property("contentY").toDouble(), 0) << "opened at the top";

        ui->panel()->toggle();
        parts.activation->askApproval();
        settle();
        QQuickItem* card = child(*ui, "approvalCard");
        ASSERT_TRUE(card->isVisible());
        const auto cardInView = [&] {
            return inWindow(scroller).adjusted(-0.5, -0.5, 0.5, 0.5).contains(inWindow(card));
        };
        EXPECT_TRUE(QTest::qWaitFor(cardInView)) << inWindow(card).y() << "+" << card->height();

        ui->panel()->toggle();  // stops waiting
        settle();
        ASSERT_FALSE(card->isVisible());
        ui->close();
    }
}
