/*
 * Checks how page zoom moves between its steps and when its commands are enabled.
 */
#include "cinema/PageZoom.h"

#include "TestSupport.h"

using namespace vesk;

TEST(PageZoom, Steps) {
    struct Case {
        double zoom, in, out;
    };
    // 1.0995 and 1.1005 both count as the step 1.1, so zooming in gives 1.25 and not 1.1 again.
    // 5.0 and 0.1 lie outside 0.5 to 3.0 and come back to the nearer bound either way.
    const Case cases[] = {
        {1.0, 1.1, 0.9},  {1.1, 1.25, 1.0}, {3.0, 3.0, 2.5},     {0.5, 0.67, 0.5},
        {0.6, 0.67, 0.5}, {1.3, 1.5, 1.25}, {1.0995, 1.25, 1.0}, {1.1005, 1.25, 1.0},
        {5.0, 3.0, 3.0},  {0.1, 0.5, 0.5},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(PageZoom::in(c.zoom), c.in) << c.zoom;
        EXPECT_DOUBLE_EQ(PageZoom::out(c.zoom), c.out) << c.zoom;
    }
}

TEST(PageZoom, CommandsAreEnabledAwayFromTheBounds) {
    EXPECT_FALSE(PageZoom::canZoomIn(3.0));
    EXPECT_TRUE(PageZoom::canZoomIn(2.5));
    EXPECT_FALSE(PageZoom::canZoomOut(0.5));
    EXPECT_TRUE(PageZoom::canZoomOut(0.67));
    EXPECT_FALSE(PageZoom::canReset(1.0005));
    EXPECT_TRUE(PageZoom::canReset(1.002));
    EXPECT_FALSE(PageZoom::canReset(1.0));
}
