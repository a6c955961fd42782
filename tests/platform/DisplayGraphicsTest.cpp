/*
 * Checks the choices made from the display and the environment: whether to draw in software and
 * which Qt platform to ask for. The decisions are tested as plain functions over tables of facts.
 * The tests that read the real environment first clear the variables that would decide the
 * outcome, since the machine running them may have set its own.
 */
#include "DisplayGraphics.h"

#include "ScopedEnvironment.h"
#include "TestSupport.h"

using vesk::platform::DisplayFacts;

TEST(DisplayGraphics, SoftwareRendererOnlyWhereOpenGLWouldBeSoftware) {
    // The user's choice of renderer wins over every other fact, then comes the request for
    // software OpenGL. After that X looks only at direct rendering and Wayland only at the
    // compositor's buffers, the last value, which counts as present where a row leaves it out.
    const struct {
        const char* what;
        DisplayFacts facts;
        bool software;
    } cases[] = {
        {"X with a GPU", {"xcb", false, false, true}, false},
        {"X server with no direct rendering (Xvfb, remote X)", {"xcb", false, false, false}, true},
        {"software OpenGL asked for", {"xcb", false, true, true}, true},
        {"software OpenGL on Wayland", {"wayland", false, true, true}, true},
        {"Wayland: the compositor takes the GPU's buffers",
         {"wayland", false, false, false},
         false},
        {"Wayland: a compositor without the GPU's buffers (a headless or software one)",
         {"wayland", false, false, true, false},
         true},
        {"Wayland without the GPU's buffers, the renderer named by the user",
         {"wayland", true, false, true, false},
         false},
        {"X: the Wayland compositor's buffers are not X's",
         {"xcb", false, false, true, false},
         false},
        {"the user named the renderer", {"xcb", true, false, false}, false},
        {"the user named it and asked for software OpenGL", {"xcb", true, true, false}, false},
        {"offscreen: Qt picks its own", {"offscreen", false, false, false}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vesk::platform::drawsInSoftware(c.facts), c.software) << c.what;
}

TEST(DisplayGraphics, YesOrNoAsMesaReadsIt) {
    // Blanks and case do not matter, but other numbers and words, such as 2 and on, count as no.
    const struct {
        const char* value;
        bool yes;
    } cases[] = {{"1", true},   {"true", true}, {"TRUE", true}, {"yes", true},
                 {" y ", true}, {"", false},    {"0", false},   {"false", false},
                 {"no", false}, {"2", false},   {"on", false}};
    for (const auto& c : cases)
        EXPECT_EQ(vesk::platform::environmentSaysYes(c.value), c.yes) << c.value;
}

// The facts of a display come from the environment and, on X, the server's
// own answer; the test's platform is offscreen, so only the environment counts.
TEST(DisplayGraphics, FactsReadTheUsersChoices) {
    quelt::test::ScopedEnvironment environment;
    environment.unset("QT_QUICK_BACKEND");
    environment.unset("QSG_RHI_BACKEND");
    environment.set("LIBGL_ALWAYS_SOFTWARE", "true");
    DisplayFacts facts = vesk::platform::displayFacts();
    EXPECT_FALSE(facts.rendererChosen);
    EXPECT_TRUE(facts.softwareOpenGL);
    environment.set("QT_QUICK_BACKEND", "software");
    environment.set("LIBGL_ALWAYS_SOFTWARE", "0");
    // The facts are a snapshot, so they have to be read again after the environment changes.
    facts = vesk::platform::displayFacts();
    EXPECT_TRUE(facts.rendererChosen);
    EXPECT_FALSE(facts.softwareOpenGL);
}

TEST(DisplayGraphics, WaylandFirstOnAWaylandSessionUnlessTheUserChose) {
    const QStringList plain{QStringLiteral("vesk")};
    const QStringList named{QStringLiteral("vesk"), QStringLiteral("-platform"),
                            QStringLiteral("xcb")};
    // An empty choice leaves the platform to Qt. In wayland;xcb Qt tries the names from left to
    // right.
    const struct {
        const char* what;
        QStringList arguments;
        QByteArray user;
        bool waylandAnswers;
        QByteArray chosen;
    } cases[] = {
        {"a Wayland session: Wayland, X if Qt cannot open it", plain, {}, true, "wayland;xcb"},
        {"no Wayland display: X, Qt's own default", plain, {}, false, {}},
        {"the user's QT_QPA_PLATFORM stands", plain, "xcb", true, {}},
        {"the user's -platform stands", named, {}, true, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vesk::platform::chosenPlatform(c.arguments, c.user, c.waylandAnswers), c.chosen)
            << c.what;
}

// A Wayland display that does not answer (the compositor has gone) is no
// reason to try it: X is the platform then.
TEST(DisplayGraphics, ADeadWaylandDisplayIsNotChosen) {
    quelt::test::ScopedEnvironment environment;
    environment.unset("QT_QPA_PLATFORM");
    // The Wayland library prefers an inherited WAYLAND_SOCKET to WAYLAND_DISPLAY, so one left set
    // could answer in place of the dead display below.
    environment.unset("WAYLAND_SOCKET");
    environment.set("WAYLAND_DISPLAY", "/nonexistent/vesk-wayland-test");
    vesk::platform::choosePlatform({QStringLiteral("vesk")});
    EXPECT_TRUE(qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"));
}
