/*
 * Checks that hasDisplay is false with neither DISPLAY nor WAYLAND_DISPLAY set, and true once
 * WAYLAND_DISPLAY alone is set.
 */
#include "PlatformInfo.h"

#include "ScopedEnvironment.h"
#include "TestSupport.h"

TEST(PlatformInfo, DisplayFollowsTheEnvironment) {
    quelt::test::ScopedEnvironment environment;
    environment.unset("DISPLAY");
    environment.unset("WAYLAND_DISPLAY");
    EXPECT_FALSE(vesk::platform::hasDisplay());
    environment.set("WAYLAND_DISPLAY", "wayland-0");
    EXPECT_TRUE(vesk::platform::hasDisplay());
}
