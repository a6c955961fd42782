// Where the tray popover goes, as tables.
#include "tray/PopoverPlacement.h"

#include "TestSupport.h"

using namespace vesk;

namespace {

// A 1920 x 1080 screen whose top 28 points belong to a panel.
const QRect screen(0, 28, 1920, 1052);
// Half of this size, 165 by 250, is what centring subtracts in the expected values below.
const QSize popover(330, 500);

}  // namespace

TEST(PopoverPlacement, UnderTheTrayItem) {
    // The item's middle less 165 gives x, and a gap of 4 separates item and popover: 900 + 12 -
    // 165 = 747 and 2 + 24 + 4 = 30. At the bottom the popover ends 4 above the item, 1050 - 4 -
    // 500 = 546. Near an edge x stops at the screen's own bounds, 1920 - 330 = 1590.
    const struct {
        const char* name;
        QRect item;
        QRect screen;
        QRect placed;
    } cases[] = {
        {"top tray, middle", QRect(900, 2, 24, 24), screen, QRect(747, 30, 330, 500)},
        {"top tray, right edge", QRect(1890, 2, 24, 24), screen, QRect(1590, 30, 330, 500)},
        {"top tray, left edge", QRect(4, 2, 24, 24), screen, QRect(0, 30, 330, 500)},
        {"bottom tray: above the item", QRect(1800, 1050, 24, 24), QRect(0, 0, 1920, 1048),
         QRect(1590, 546, 330, 500)},
        {"second screen", QRect(2900, 2, 24, 24), QRect(1920, 28, 1280, 996),
         QRect(2747, 30, 330, 500)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PopoverPlacement::underItem(popover, c.item, c.screen), c.placed) << c.name;
}

TEST(PopoverPlacement, AtTheCursorWhenTheTraySaysNothing) {
    EXPECT_EQ(PopoverPlacement::atCursor(popover, QPoint(1000, 10), screen),
              QRect(836, 28, 330, 500))
        << "below the pointer, kept under the panel";
    // There is no room below 1070, so the popover ends 4 above the pointer: 1070 - 4 - 500 = 566.
    EXPECT_EQ(PopoverPlacement::atCursor(popover, QPoint(1000, 1070), screen),
              QRect(836, 566, 330, 500))
        << "above the pointer near the bottom";
}

TEST(PopoverPlacement, BesideARectangle) {
    // Right of the anchor x is 100 + 40 + 4 = 144, and y centres on it, 400 + 20 - 250 = 170. At
    // 1700 the right side would end at 2074, past 1920, so x becomes 1700 - 4 - 330 = 1366.
    const struct {
        const char* name;
        QRect anchor;
        QRect placed;
    } cases[] = {
        {"right of the button, centred", QRect(100, 400, 40, 40), QRect(144, 170, 330, 500)},
        {"no room right: left", QRect(1700, 400, 40, 40), QRect(1366, 170, 330, 500)},
        {"near the top: kept on the screen", QRect(100, 40, 40, 40), QRect(144, 28, 330, 500)},
        {"no room either side: right, clamped", QRect(10, 400, 1900, 40),
         QRect(1590, 170, 330, 500)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PopoverPlacement::beside(popover, c.anchor, screen), c.placed) << c.name;
}

TEST(PopoverPlacement, ClampedKeepsTheSizeAndTheTopLeftOnScreen) {
    const QRect small(0, 0, 800, 600);
    EXPECT_EQ(PopoverPlacement::clamped(QRect(700, 300, 330, 500), small),
              QRect(470, 100, 330, 500));
    EXPECT_EQ(PopoverPlacement::clamped(QRect(-50, -50, 330, 500), small), QRect(0, 0, 330, 500));
    // Fitting the bottom would need y = 600 - 900 = -300; the top bound wins, giving 0.
    EXPECT_EQ(PopoverPlacement::clamped(QRect(100, 100, 330, 900), small), QRect(100, 0, 330, 900))
        << "taller than the screen: its top stays visible";
}
