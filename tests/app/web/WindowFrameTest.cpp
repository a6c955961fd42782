// A window's first frame and its kept frame on today's screens.
#include "windows/WindowFrame.h"

#include "TestSupport.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

using namespace vesk;

namespace {

// A screen's available area: its logical size less a panel of 32 points at
// the top.
QRect available(int width, int height, int x = 0) {
    return QRect(x, 32, width, height - 32);
}

}  // namespace

// The cinema window's wanted size and minimum on screens from a large
// desktop to a small laptop at 2x: never larger than the screen, centred.
TEST(WindowFrame, FirstFrameFitsTheScreen) {
    const QSize wanted(1280, 820), minimum(760, 540);
    const struct {
        const char* screen;
        QRect area;
        QRect frame;
        QSize minimum;
    } rows[] = {
        {"2560x1440 at 1x", available(2560, 1440), QRect(640, 326, 1280, 820), QSize(760, 540)},
        {"1280x720 at 1x", available(1280, 720), QRect(0, 32, 1280, 688), QSize(760, 540)},
        {"1280x720 at 2x", available(640, 360), QRect(0, 32, 640, 328), QSize(640, 328)},
        {"1366x768 at 1.25x", available(1093, 614), QRect(0, 32, 1093, 582), QSize(760, 540)},
        {"2560x1600 at 2x", available(1280, 800), QRect(0, 32, 1280, 768), QSize(760, 540)},
        {"a second screen on the right", available(1920, 1080, 1920), QRect(2240, 146, 1280, 820),
         QSize(760, 540)},
    };
    for (const auto& r : rows) {
        const QRect frame = WindowFrame::first(wanted, r.area);
        EXPECT_EQ(frame, r.frame) << r.screen;
        EXPECT_TRUE(r.area.contains(frame)) << r.screen;
        EXPECT_EQ(WindowFrame::minimumFor(minimum, r.area), r.minimum) << r.screen;
    }
}

TEST(WindowFrame, KeptFrameOnTodaysScreens) {
    const QList<QRect> two{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 720)};
    const QSize minimum(760, 540);
    const struct {
        const char* name;
        QRect kept;
        std::optional<QRect> frame;
    } rows[] = {
        {"as it was", QRect(100, 100, 1000, 700), QRect(100, 100, 1000, 700)},
        {"on the second screen", QRect(2000, 10, 1000, 600), QRect(2000, 10, 1000, 600)},
        {"grown to the minimum", QRect(100, 100, 300, 200), QRect(100, 100, 760, 540)},
        {"larger than its screen now", QRect(2000, 0, 1600, 1000), QRect(1920, 0, 1280, 720)},
        {"hanging off the edge", QRect(1700, 900, 800, 600), QRect(1120, 480, 800, 600)},
        {"on a screen that is gone", QRect(4000, 0, 800, 600), std::nullopt},
    };
    for (const auto& r : rows)
        EXPECT_EQ(WindowFrame::restored(r.kept, minimum, two), r.frame) << r.name;
}

// The desktop's title bar and borders come around the content and must fit
// on the screen too. A Wayland compositor reports the whole output as
// available; Qt draws its own title bar there (3 px borders, 30 px bar).
TEST(WindowFrame, TheTitleBarFitsOnTheScreenToo) {
    const QMargins qtOnWayland(3, 30, 3, 3), plainBar(0, 37, 0, 0);
    const QSize cinema(1280, 820), cinemaMinimum(760, 540), booster(1180, 780);
    const struct {
        const char* screen;
        QSize wanted;
        QRect area;
        QMargins margins;
        QRect frame;
    } rows[] = {
        {"cinema, 1366x768 on Wayland", cinema, QRect(0, 0, 1366, 768), qtOnWayland,
         QRect(43, 30, 1280, 735)},
        {"booster, 1366x768 on Wayland", booster, QRect(0, 0, 1366, 768), qtOnWayland,
         QRect(93, 30, 1180, 735)},
        {"cinema, 1366x768 on X11 under a top panel", cinema, QRect(0, 32, 1366, 736), plainBar,
         QRect(43, 69, 1280, 699)},
        {"cinema, a large screen: only centred", cinema, QRect(0, 0, 2560, 1440),
         WindowFrame::estimatedMargins, QRect(640, 327, 1280, 820)},
        {"cinema, 1280x720 at 2x on Wayland", cinema, QRect(0, 0, 640, 360), qtOnWayland,
         QRect(3, 30, 634, 327)},
    };
    for (const auto& r : rows) {
        const QRect frame = WindowFrame::first(r.wanted, r.area, r.margins);
        EXPECT_EQ(frame, r.frame) << r.screen;
        EXPECT_TRUE(r.area.contains(frame.marginsAdded(r.margins))) << r.screen;
        const QSize minimum = WindowFrame::minimumFor(cinemaMinimum, r.area, r.margins);
        EXPECT_LE(minimum.height() + r.margins.top() + r.margins.bottom(), r.area.height())
            << r.screen;
        // A frame given before the desktop told its margins is fitted again
        // once it has; one that fits stays.
        EXPECT_EQ(WindowFrame::fitted(frame, r.area, r.margins), frame) << r.screen;
    }
    EXPECT_EQ(WindowFrame::minimumFor(cinemaMinimum, QRect(0, 0, 640, 360), qtOnWayland),
              QSize(634, 327));

    const QRect output(0, 0, 1366, 768);
    const struct {
        const char* name;
        QRect shown;
        QRect frame;
    } shown[] = {
        {"as tall as the output", QRect(43, 0, 1280, 768), QRect(43, 30, 1280, 735)},
        {"its bar above the top", QRect(100, 10, 800, 600), QRect(100, 30, 800, 600)},
        {"its bottom border below", QRect(100, 200, 800, 600), QRect(100, 165, 800, 600)},
        {"wider than the output", QRect(-50, 100, 1400, 600), QRect(3, 100, 1360, 600)},
    };
    for (const auto& r : shown)
        EXPECT_EQ(WindowFrame::fitted(r.shown, output, qtOnWayland), r.frame) << r.name;

    // A frame kept from a screen without a title bar of this size comes
    // back with room for it.
    EXPECT_EQ(WindowFrame::restored(QRect(0, 0, 1280, 768), cinemaMinimum, {output}, qtOnWayland),
              QRect(3, 30, 1280, 735));
}

TEST(WindowFrame, StoredText) {
    EXPECT_EQ(WindowFrame::text(QRect(-10, 20, 800, 600)), QStringLiteral("-10 20 800 600"));
    EXPECT_EQ(WindowFrame::fromText(QStringLiteral("-10 20 800 600")), QRect(-10, 20, 800, 600));
    for (const char* bad :
         {"", "1 2 3", "1 2 3 4 5", "a 2 3 4", "1 2 0 4", "1 2 3 -4", "1.5 2 3 4"})
        EXPECT_EQ(WindowFrame::fromText(QString::fromLatin1(bad)), std::nullopt) << bad;
}

// A window is given its first frame on the primary screen, and its frame
// after the user moved it comes back on the next opening.
TEST(WindowFrame, RestoreAndSaveAWindow) {
    QTemporaryDir dir;
    QSettings defaults(dir.filePath(QStringLiteral("d.ini")), QSettings::IniFormat);
    const QRect area = WindowFrame::screens().value(0);
    ASSERT_FALSE(area.isEmpty());
    QWindow first;
    WindowFrame::restore(first, &defaults, "Frame", QSize(100000, 100000), QSize(200, 100));
    // Before its first showing the desktop has not told the window's title
    // bar: the common one is taken.
    EXPECT_EQ(first.geometry(), area.marginsRemoved(WindowFrame::estimatedMargins))
        << "a wanted size larger than the screen is cut to it, title bar and all";
    EXPECT_EQ(first.minimumSize(), QSize(200, 100));

    QWindow moved;
    moved.setGeometry(QRect(area.topLeft() + QPoint(10, 20), QSize(300, 200)));
    WindowFrame::save(moved, &defaults, "Frame");
    EXPECT_FALSE(defaults.contains(QStringLiteral("Frame"))) << "a hidden window keeps nothing";
    moved.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&moved));
    WindowFrame::save(moved, &defaults, "Frame");
    QWindow again;
    WindowFrame::restore(again, &defaults, "Frame", QSize(1280, 820), QSize(200, 100));
    EXPECT_EQ(again.geometry().size(), QSize(300, 200));
}
