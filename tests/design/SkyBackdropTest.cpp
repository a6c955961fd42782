/*
 * Drives a SkyBackdrop in a real window and checks when its canvas paints, how it passes from one
 * sky to another and which washes each mode brings. Shown builds the scene from a few lines of QML
 * and compares frame counts, which tells a running sky from a resting one. Changes go in through
 * the backdrop's SkyEnvironment, its properties or the canvas itself. Each test asserts the canvas
 * pointer first, as a lookup that finds nothing leaves it null.
 */
#include "environment/SkyEnvironment.h"
#include "sky/SkyCanvas.h"

#include "DrawnFrames.h"
#include "QmlTestSupport.h"
#include "TestSupport.h"

#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace quelt::design;
using quelt::test::QmlScene;

namespace {

// A backdrop in a shown window, its scene active.
struct Shown {
    // Declared before root on purpose: members are destroyed in reverse order, so the objects go
    // before the engine they were made in.
    QmlScene scene;
    std::unique_ptr<QObject> root;
    // This pointer and the two below own nothing; they point into the tree that root holds and are
    // valid as long as it is.
    QQuickWindow* window = nullptr;
    QQuickItem* backdrop = nullptr;
    SkyCanvas* canvas = nullptr;

    // `body` is pasted inside the SkyBackdrop element, so it may set its properties or attached
    // ones, several of them separated by semicolons.
    explicit Shown(const QByteArray& body = {}) {
        root = scene.create(
            "Window { width: 320; height: 240; visible: true\n"
            "  SkyBackdrop { objectName: \"backdrop\"; anchors.fill: parent; sceneActive: true\n" +
            body + "\n} }");
        EXPECT_TRUE(root) << scene.errors.toStdString();
        window = qobject_cast<QQuickWindow*>(root.get());
        backdrop = QmlScene::find(root.get(), "backdrop");
        canvas = QmlScene::find<SkyCanvas>(root.get(), "skyCanvas");
        // Null when the root is not a window; waiting on it would crash instead of failing the
        // test.
        if (window) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        }
    }

    int frames() const { return canvas->frameCount(); }
    // Whether the canvas paints three more frames of its running sky.
    bool paints() const {
        // Counts from now, so frames painted earlier prove nothing: at 5 it waits for 8, for ten
        // seconds at most.
        const int before = frames();
        return QTest::qWaitFor([&] { return frames() >= before + 3; }, 10000);
    }
    // Whether the canvas paints nothing while the window draws frames of
    // its own (after one, which may still paint the change that stopped it).
    bool paintsNothing() const {
        if (!quelt::test::drawFrames(*window, 1)) return false;
        const int before = frames();
        // The window has to draw for this to hold. If it drew nothing, an unchanged canvas count
        // would be no evidence that the canvas rests.
        return quelt::test::drawFrames(*window) && frames() == before;
    }
    // Whether the backdrop's ticker runs (it asks for frames while it does).
    bool ticking() const {
        // QQuickFrameAnimation is a private class of Qt, so it is recognised by its meta-object's
        // class name and read through the property system.
        for (QObject* child : backdrop->findChildren<QObject*>())
            if (qstrcmp(child->metaObject()->className(), "QQuickFrameAnimation") == 0)
                return child->property("running").toBool();
        // Returning false alone would look like a stopped ticker and satisfy the EXPECT_FALSE
        // checks.
        ADD_FAILURE() << "the backdrop has no ticker";
        return false;
    }
};

}  // namespace

// Takes each condition through running, stopped and running again. The resume half matters as much
// as the stop: a sky that never came back would pass the first half.
TEST(SkyBackdrop, TheTickerRunsAndEachConditionStopsIt) {
    struct Case {
        const char* what;
        std::function<void(Shown&)> stop;
        std::function<void(Shown&)> resume;
    };
    const Case cases[] = {
        {"still", [](Shown& s) { quelt::design::SkyEnvironment::of(s.backdrop)->setStill(true); },
         [](Shown& s) { quelt::design::SkyEnvironment::of(s.backdrop)->setStill(false); }},
        {"hidden", [](Shown& s) { s.backdrop->setVisible(false); },
         [](Shown& s) { s.backdrop->setVisible(true); }},
        {"inactive", [](Shown& s) { s.backdrop->setProperty("sceneActive", false); },
         [](Shown& s) { s.backdrop->setProperty("sceneActive", true); }},
        {"reduce motion",
         [](Shown& s) { quelt::design::SkyEnvironment::of(s.backdrop)->setReduceMotion(true); },
         [](Shown& s) { quelt::design::SkyEnvironment::of(s.backdrop)->setReduceMotion(false); }},
    };
    for (const auto& c : cases) {
        // A fresh scene for each condition, so none inherits what another one set.
        Shown s("skyState: SkyCanvas.Night");
        ASSERT_TRUE(s.canvas);
        EXPECT_FALSE(s.canvas->paused()) << c.what;
        EXPECT_TRUE(s.paints()) << c.what;
        c.stop(s);
        // Checked without turning the event loop, so the pause has to take effect within the call
        // that caused it, not at the next frame.
        EXPECT_TRUE(s.canvas->paused()) << c.what;
        EXPECT_FALSE(s.ticking()) << c.what;
        EXPECT_TRUE(s.paintsNothing()) << c.what;
        c.resume(s);
        EXPECT_FALSE(s.canvas->paused()) << c.what;
        EXPECT_TRUE(s.ticking()) << c.what;
        EXPECT_TRUE(s.paints()) << c.what;
    }
}

TEST(SkyBackdrop, ASettledSkyWithoutMotionPaintsNothingMore) {
    // A day sky whose clouds are all out of view still ticks (the clouds
    // drift in); a paused one keeps its last frame.
    Shown s("skyState: SkyCanvas.Day; SkyEnvironment.still: true");
    ASSERT_TRUE(s.canvas);
    // Still from the start, so whatever is painted below is not due to a running sky.
    ASSERT_TRUE(s.canvas->paused());
    // The clouds arrive from the pool and fade in fully although the sky is
    // still (the fade is their opacity, not their drift); then nothing more.
    QTRY_COMPARE_WITH_TIMEOUT(s.canvas->renderer().cloudsShown(), 1.0, 10000);
    EXPECT_FALSE(s.canvas->fading());
    EXPECT_FALSE(s.ticking());
    EXPECT_TRUE(s.paintsNothing());
    // Resting must not mean never having painted: with no frame at all the check above would hold
    // too.
    EXPECT_GE(s.frames(), 1);
}

TEST(SkyBackdrop, CrossFadesAndJumpsUnderReduceMotion) {
    Shown s("skyState: SkyCanvas.Night");
    ASSERT_TRUE(s.canvas);
    // The third argument goes with reduce motion: it is false here and true in the expectations
    // made after setReduceMotion(true).
    const SkySurface night = SkySurface::of(SkyState::night, SkyMode::full, false, SkyTheme::light);
    EXPECT_EQ(s.canvas->renderer().surface().animatableData(), night.animatableData());
    s.canvas->setSkyState(SkyCanvas::Sky::Dawn);
    // Waits for the first step away from night, which catches the fade under way instead of
    // guessing a delay.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return s.canvas->renderer().surface().animatableData() != night.animatableData(); },
        30000));
    // Part way: neither sky yet.
    const SkyVector during = s.canvas->renderer().surface().animatableData();
    const SkySurface dawn = SkySurface::of(SkyState::dawn, SkyMode::full, false, SkyTheme::light);
    EXPECT_NE(during, night.animatableData());
    EXPECT_NE(during, dawn.animatableData());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return s.canvas->renderer().surface().animatableData() == dawn.animatableData(); },
        30000));
    EXPECT_EQ(s.canvas->renderer().surface().animatableData(), dawn.animatableData());
    // Passing the state already shown changes nothing.
    s.canvas->setSkyState(SkyCanvas::Sky::Dawn);
    EXPECT_EQ(s.canvas->renderer().surface().animatableData(), dawn.animatableData());

    // From here on nothing waits: under reduce motion the new sky must be in place when
    // setSkyState returns.
    SkyEnvironment::of(s.backdrop)->setReduceMotion(true);
    s.canvas->setSkyState(SkyCanvas::Sky::Overcast);
    EXPECT_EQ(s.canvas->shown(), SkyCanvas::Sky::Overcast);
    const SkySurface overcast =
        SkySurface::of(SkyState::overcast, SkyMode::full, true, SkyTheme::light);
    EXPECT_EQ(s.canvas->renderer().surface(), overcast);
}

TEST(SkyBackdrop, ReduceMotionTurningOnShowsTheTargetAtOnce) {
    Shown s("skyState: SkyCanvas.Day");
    ASSERT_TRUE(s.canvas);
    // A copy, so it keeps the day values while the renderer moves on.
    const SkySurface day = s.canvas->renderer().surface();
    s.canvas->setSkyState(SkyCanvas::Sky::Night);
    // Turned on while the cross-fade runs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !(s.canvas->renderer().surface() == day); }, 30000));
    // The fade to night is cut short here. The check follows with no wait, and expects the target
    // and neither the mixture reached so far nor the day it came from.
    SkyEnvironment::of(s.backdrop)->setReduceMotion(true);
    EXPECT_EQ(s.canvas->renderer().surface(),
              SkySurface::of(SkyState::night, SkyMode::full, true, SkyTheme::light));
}

// The sky is Day in each row, so the differences come from the mode alone: Full and Calm differ
// only in the shade, and Ambient alone has a dusk wash, 0.16, and its navy from the centre.
TEST(SkyBackdrop, WashesFollowTheMode) {
    struct Case {
        // QML text, pasted into the source, so the engine resolves the enum name.
        const char* mode;
        double duskWash;
        bool fromCentre;
        bool shade;
    };
    const Case cases[] = {
        {"SkyCanvas.Full", 0, false, true},
        {"SkyCanvas.Calm", 0, false, false},
        {"SkyCanvas.Ambient", 0.16, true, false},
    };
    for (const auto& c : cases) {
        Shown s(QByteArray("skyState: SkyCanvas.Day; mode: ") + c.mode);
        ASSERT_TRUE(s.canvas);
        EXPECT_DOUBLE_EQ(s.canvas->duskWash(), c.duskWash) << c.mode;
        EXPECT_EQ(s.canvas->navyFromCentre(), c.fromCentre) << c.mode;
        EXPECT_EQ(s.canvas->navyShade(), c.shade) << c.mode;
    }
}
