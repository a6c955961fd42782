// Where the tray popover goes, as tables.
#include "tray/PopoverPlacement.h"

#include "TestSupport.h"

#include <climits>

using namespace vesk;

namespace {

// A 1920 x 1080 screen whose top 28 points belong to a panel.
const QRect screen(0, 28, 1920, 1052);
// Shared by the first three tests; half of it, 165 by 250, is what the centred results below
// subtract.
const QSize popover(330, 500);

}  // namespace

// The popover is centred on the item's width and stands 4 points (the gap) off it: 900 + 12 - 165
// = 747 across, 2 + 24 + 4 = 30 down. At the right edge 1737 is pulled back to 1920 - 330 = 1590,
// and at the left edge -149 becomes 0. With a bottom tray the gap is taken above the item instead:
// 1050 - 4 - 500 = 546.
TEST(PopoverPlacement, UnderTheTrayItem) {
    const struct {
        const char* name;
        // The item may lie outside the screen given with it, since a panel's strip is left out of
        // that area: the top trays here start at y 2 while their screens start at 28.
        QRect item;
        // In the rows below, a bare screen is still the constant at the top, not this field.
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
    // EXPECT rather than ASSERT, so one wrong row doesn't hide the rows after it; the streamed
    // name tells which one failed.
    for (const auto& c : cases)
        EXPECT_EQ(PopoverPlacement::underItem(popover, c.item, c.screen), c.placed) << c.name;
}

TEST(PopoverPlacement, AtTheCursorWhenTheTraySaysNothing) {
    // Below the pointer would be about y 14, which lies under the panel, so the top is held at 28.
    // Across, 836 to 1165 leaves 164 points left of the pointer and 165 right of it.
    EXPECT_EQ(PopoverPlacement::atCursor(popover, QPoint(1000, 10), screen),
              QRect(836, 28, 330, 500))
        << "below the pointer, kept under the panel";
    // Below the pointer 500 points would run far past the screen's end at 1080, so the popover
    // ends a gap above it: 1070 - 4 - 500 = 566.
    EXPECT_EQ(PopoverPlacement::atCursor(popover, QPoint(1000, 1070), screen),
              QRect(836, 566, 330, 500))
        << "above the pointer near the bottom";
}

// The right side is tried first: 100 + 40 + 4 = 144, centred on the anchor's height at 400 + 20 -
// 250 = 170. From 1744 the popover would end at 2074, past 1920, so it goes left to 1700 - 4 - 330
// = 1366. When neither side has room, the right-hand place is clamped to 1590 and covers the
// anchor.
TEST(PopoverPlacement, BesideARectangle) {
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
    // Only the position moves while the size fits: 800 - 330 = 470 and 600 - 500 = 100.
    EXPECT_EQ(PopoverPlacement::clamped(QRect(700, 300, 330, 500), small),
              QRect(470, 100, 330, 500));
    EXPECT_EQ(PopoverPlacement::clamped(QRect(-50, -50, 330, 500), small), QRect(0, 0, 330, 500));
    // The height is cut before the position is settled: 900 becomes 600, which leaves 0 as the one
    // possible top, while x stays at 100.
    EXPECT_EQ(PopoverPlacement::clamped(QRect(100, 100, 330, 900), small), QRect(100, 0, 330, 600))
        << "taller than the screen: cut to it";
}

// A panel taller than the screens of small laptops (879 points with the
// approval card and the last-game card), at 1x and 2x (a 1280 x 720 screen
// at 2x is 640 x 360 points): cut to the room between the tray item and the
// far edge, never over the item's edge of the screen.
TEST(PopoverPlacement, CutToTheRoomBesideTheTray) {
    // For the two calls after the table; the rows take their size from the panel field.
    const QSize tall(330, 879);
    const struct {
        const char* name;
        QRect item;
        QRect screen;
        QRect placed;
        // The default lets a row leave the size out; the short-panel row gives its own and lands
        // at 692 - 4 - 300 = 388.
        QSize panel = QSize(330, 879);
    } cases[] = {
        {"1280x720, bottom panel kept out of the available area", QRect(1200, 692, 24, 24),
         QRect(0, 0, 1280, 688), QRect(950, 0, 330, 688)},
        {"1280x720, bottom tray the desktop does not reserve", QRect(1200, 697, 40, 22),
         QRect(0, 0, 1280, 720), QRect(950, 0, 330, 693)},
        {"1280x720, top panel", QRect(1200, 2, 24, 24), QRect(0, 28, 1280, 692),
         QRect(950, 30, 330, 690)},
        {"1366x768, bottom panel", QRect(1300, 740, 24, 24), QRect(0, 0, 1366, 736),
         QRect(1036, 0, 330, 736)},
        {"1366x768, top panel", QRect(1300, 2, 24, 24), QRect(0, 28, 1366, 740),
         QRect(1036, 30, 330, 738)},
        {"1280x720 at 2x, bottom panel", QRect(600, 346, 12, 12), QRect(0, 0, 640, 344),
         QRect(310, 0, 330, 342)},
        {"1280x720 at 2x, top panel", QRect(600, 1, 12, 12), QRect(0, 14, 640, 346),
         QRect(310, 17, 330, 343)},
        {"1366x768 at 2x, bottom panel", QRect(650, 370, 12, 12), QRect(0, 0, 683, 368),
         QRect(353, 0, 330, 366)},
        {"a short panel keeps its own height", QRect(1200, 692, 24, 24), QRect(0, 0, 1280, 688),
         QRect(950, 388, 330, 300), QSize(330, 300)},
        {"an item outside the screen: the screen's height", QRect(1200, 2000, 24, 24),
         QRect(0, 0, 1280, 688), QRect(950, 0, 330, 688)},
    };
    // The height is the smaller of the panel's, the screen's and what the gap leaves. A tray item
    // at 697 inside a 720 screen leaves 697 - 4 = 693; an item at 2000 would leave 1996, so there
    // the screen's 688 decides.
    for (const auto& c : cases) {
        const QRect placed = PopoverPlacement::underItem(c.panel, c.item, c.screen);
        EXPECT_EQ(placed, c.placed) << c.name;
        // This and the next check hold for every row whatever its expected rectangle says, so a
        // mistyped table entry can't let a popover off the screen or onto the item.
        EXPECT_TRUE(c.screen.contains(placed)) << c.name;
        // The item is grown by 3 points above and below, one less than the gap, so a popover
        // standing exactly a gap away doesn't count as touching it.
        EXPECT_FALSE(placed.intersects(
            c.item.adjusted(0, -PopoverPlacement::gap + 1, 0, PopoverPlacement::gap - 1)))
            << c.name << ": the item and the gap stay uncovered";
    }
    EXPECT_EQ(PopoverPlacement::atCursor(tall, QPoint(640, 500), QRect(0, 0, 1280, 720)),
              QRect(476, 0, 330, 496))
        << "above a pointer in the lower half, down to it";
    // Centring would start at 300 + 20 - 439 = -119; the anchor takes no height away here, because
    // the popover stands beside it.
    EXPECT_EQ(PopoverPlacement::beside(tall, QRect(100, 300, 40, 40), QRect(0, 0, 1280, 720)),
              QRect(144, 0, 330, 720))
        << "beside the page's button: the screen's height";
}

// The placed rectangle is the content without its frame, so the frame's margins come off the
// screen first: 720 - 30 - 1 = 689 points of height, starting at y 30. At 2x the top is 14 + 30 =
// 44 and the height 346 - 31 = 315.
TEST(PopoverPlacement, AsAWindowItsFrameStaysOnTheScreen) {
    const QMargins titleBar(1, 30, 1, 1);
    const struct {
        const char* name;
        QSize panel;
        // Without a position the window is centred. QRect's centre rounds down, as its last point
        // is 1279 and not 1280, hence 639 - 165 = 474 rather than 475.
        std::optional<QPoint> position;
        QRect screen;
        QMargins frame;
        QRect placed;
    } cases[] = {
        {"centred at first", QSize(330, 500), std::nullopt, QRect(0, 0, 1280, 720), QMargins(),
         QRect(474, 109, 330, 500)},
        {"kept where it is", QSize(330, 500), QPoint(40, 60), QRect(0, 0, 1280, 720), QMargins(),
         QRect(40, 60, 330, 500)},
        {"too tall: the screen less the frame", QSize(330, 879), std::nullopt,
         QRect(0, 0, 1280, 720), titleBar, QRect(474, 30, 330, 689)},
        {"moved down under the title bar", QSize(330, 400), QPoint(40, 5), QRect(0, 0, 1280, 720),
         titleBar, QRect(40, 30, 330, 400)},
        {"2x, below a top panel", QSize(330, 879), QPoint(200, 100), QRect(0, 14, 640, 346),
         titleBar, QRect(200, 44, 330, 315)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PopoverPlacement::asWindow(c.panel, c.position, c.screen, c.frame), c.placed)
            << c.name;
}

// On a Wayland compositor's layer: against the edge nearest the click,
// centred on it along that edge, against the corner where the screen ends.
TEST(PopoverPlacement, OnTheLayerByTheEdgeOrCornerNearestTheClick) {
    using OnLayer = vesk::platform::LayerSurface::Placement;
    const QRect full(0, 0, 1366, 768);
    const QSize size(330, 338);
    constexpr Qt::Edges top = Qt::TopEdge, bottom = Qt::BottomEdge, left = Qt::LeftEdge,
                        right = Qt::RightEdge;
    const struct {
        const char* name;
        QPoint click;
        QRect screen;
        // Two edges are always named: the one the popover lies against, and the one its margin is
        // measured from along it. A click at x 700 gives a left margin of 700 - 165 = 535. At 1190
        // the popover would end at 1355 and still fits in 1366; at 1210 it would end at 1375, so
        // it takes the right corner with no margin.
        OnLayer layer;
        // The same placement in desktop coordinates. On the second screen the margin is 2000 -
        // 1366 - 165 = 469, and adding the screen's own origin gives 1835.
        QRect lands;
    } cases[] = {
        {"top left corner", {12, 10}, full, {top | left, {}, size}, {0, 0, 330, 338}},
        {"top right corner", {1350, 12}, full, {top | right, {}, size}, {1036, 0, 330, 338}},
        {"bottom left corner", {20, 760}, full, {bottom | left, {}, size}, {0, 430, 330, 338}},
        {"bottom right corner",
         {1355, 758},
         full,
         {bottom | right, {}, size},
         {1036, 430, 330, 338}},
        {"top panel, middle: under the click",
         {700, 8},
         full,
         {top | left, {535, 0, 0, 0}, size},
         {535, 0, 330, 338}},
        {"bottom panel, just short of the right end",
         {1190, 760},
         full,
         {bottom | left, {1025, 0, 0, 0}, size},
         {1025, 430, 330, 338}},
        {"bottom panel, near enough to the right end: the corner",
         {1210, 760},
         full,
         {bottom | right, {}, size},
         {1036, 430, 330, 338}},
        {"left panel, middle: beside the click",
         {10, 400},
         full,
         {left | top, {0, 231, 0, 0}, size},
         {0, 231, 330, 338}},
        {"right panel, low: the corner",
         {1360, 700},
         full,
         {right | bottom, {}, size},
         {1036, 430, 330, 338}},
        {"a click as near a side as the bottom: the bottom",
         {6, 762},
         full,
         {bottom | left, {}, size},
         {0, 430, 330, 338}},
        {"second screen: margins from its own edges",
         {2000, 1070},
         {1366, 0, 1920, 1080},
         {bottom | left, {469, 0, 0, 0}, size},
         {1835, 742, 330, 338}},
        {"a screen lower than the popover: cut to it",
         {10, 10},
         {0, 0, 800, 300},
         {top | left, {}, {330, 300}},
         {0, 0, 330, 300}},
    };
    for (const auto& c : cases) {
        // The parts are compared one by one before on() turns them back into a rectangle, so a
        // failure shows whether the edges, the margins or the size went wrong, or only their
        // conversion.
        const OnLayer layer = PopoverPlacement::onLayer(size, c.click, c.screen);
        EXPECT_EQ(layer.edges, c.layer.edges) << c.name;
        EXPECT_EQ(layer.margins, c.layer.margins) << c.name;
        EXPECT_EQ(layer.size, c.layer.size) << c.name;
        EXPECT_EQ(layer.on(c.screen), c.lands) << c.name;
    }
}

// Rooms and clicks from outside at and past any desktop's size (sway's
// numbers up to int's ends, a tray's click anywhere): every placing comes
// out within the room as it is held (2^24 from the origin at most), never
// larger than the panel, with no sum overflowing on the way.
TEST(PopoverPlacement, NumbersAtTheIntegersEndsStayInRange) {
    // Far is 16777216, small enough that adding a few such numbers stays well inside int.
    constexpr int most = INT_MAX, least = INT_MIN, far = 1 << 24;
    const QSize panel(330, 500);
    const struct {
        const char* name;
        QRect screen;
        QPoint click;
        // Both the origin and the size are bounded. The room across all of int therefore becomes
        // one from -far with size far, ending at 0, while the far corner room keeps its 1000
        // points, as both its corners count.
        QRect room;  // the screen as the placing holds it
    } rows[] = {
        {"a room at int's far corner", QRect(QPoint(most - 999, most - 999), QPoint(most, most)),
         QPoint(most, most), QRect(far, far, 1000, 1000)},
        {"a room across all of int", QRect(QPoint(least, least), QPoint(most, most)), QPoint(0, 0),
         QRect(-far, -far, far, far)},
        {"a room of int's largest size", QRect(0, 0, most, most), QPoint(least, most),
         QRect(0, 0, far, far)},
        {"a room at int's near corner", QRect(least, least, 1920, 1080), QPoint(least, least),
         QRect(-far, -far, 1920, 1080)},
        {"an ordinary room, a click past int's end", QRect(0, 0, 1366, 768), QPoint(most, least),
         QRect(0, 0, 1366, 768)},
    };
    for (const auto& row : rows) {
        // The checks sit in a shared lambda, so without this a failure would not say which row it
        // came from.
        SCOPED_TRACE(row.name);
        const auto within = [&](QRect placed) {
            EXPECT_TRUE(row.room.contains(placed)) << placed.x() << "," << placed.y() << " "
                                                   << placed.width() << "x" << placed.height();
            // Containment alone would let a popover grow to fill one of the huge rooms.
            EXPECT_LE(placed.width(), panel.width());
            EXPECT_LE(placed.height(), panel.height());
        };
        const auto layer = PopoverPlacement::onLayer(panel, row.click, row.screen);
        // Laid on the bounded room, not on row.screen, because the margins are counted from the
        // edges of the room as the placing holds it.
        within(layer.on(row.room));
        // A rectangle at the click (made of its corners: a size would
        // overflow there already).
        const QRect at(row.click, row.click);
        within(PopoverPlacement::underItem(panel, at, row.screen));
        within(PopoverPlacement::atCursor(panel, row.click, row.screen));
        within(PopoverPlacement::beside(panel, at, row.screen));
        // The click serves here as a remembered window position, which may be far off any screen
        // and must be brought back in; the next call takes the centring path.
        within(PopoverPlacement::asWindow(panel, row.click, row.screen, QMargins()));
        within(PopoverPlacement::asWindow(panel, std::nullopt, row.screen, QMargins()));
        // The one-point rectangle already fits every room, so this exercises the move alone, from
        // wherever the click was.
        within(PopoverPlacement::clamped(at, row.screen));
    }
}
