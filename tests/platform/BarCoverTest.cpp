// Where the covers of a screen's bars go: the strips of the screen that
// sway's room for windows leaves out, on any edge and any screen of the
// desktop.
#include "systray/BarCover.h"

#include <gtest/gtest.h>

using vesk::platform::BarCover;

TEST(BarCover, TheBarsAreWhatTheRoomLeavesOfTheScreen) {
    const QRect laptop(0, 0, 1366, 768);
    const QRect second(1366, 0, 800, 600);
    const struct {
        const char* name;
        QRect screen;
        QRect room;
        QList<QRect> bars;
    } rows[] = {
        {"a bar at the top", laptop, QRect(0, 28, 1366, 740), {QRect(0, 0, 1366, 28)}},
        {"a bar at the bottom", laptop, QRect(0, 0, 1366, 740), {QRect(0, 740, 1366, 28)}},
        {"bars at the top and bottom",
         laptop,
         QRect(0, 20, 1366, 720),
         {QRect(0, 0, 1366, 20), QRect(0, 740, 1366, 28)}},
        {"a panel on the left, a bar at the top",
         laptop,
         QRect(48, 24, 1318, 744),
         {QRect(0, 0, 1366, 24), QRect(0, 24, 48, 744)}},
        {"a panel on the right", laptop, QRect(0, 0, 1300, 768), {QRect(1300, 0, 66, 768)}},
        {"the second screen's bar", second, QRect(1366, 30, 800, 570), {QRect(1366, 0, 800, 30)}},
        {"no bar", laptop, laptop, {}},
        {"a room larger than the screen", laptop, QRect(-10, -10, 2000, 2000), {}},
        {"a room on another screen", laptop, QRect(1366, 30, 800, 570), {}},
        {"no room", laptop, QRect(), {}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(BarCover::barsOf(row.screen, row.room), row.bars) << row.name;
}
