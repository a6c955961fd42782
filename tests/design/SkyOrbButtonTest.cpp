#include "TestSupport.h"

#include "EveryRenderer.h"
#include "PrivateDisplay.h"
#include "RenderSupport.h"
#include "environment/SkyPlatform.h"
#include "orb/SkyBreathClock.h"
#include "orb/SkyOrbButton.h"
#include "orb/SkyOrbFace.h"
#include "orb/SunGlassDisc.h"

#include <QQmlProperty>
#include <QScopeGuard>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <iostream>

using namespace quelt::design;
using quelt::test::RenderedScene;

namespace {

QObject* accessibleOf(QObject* item) {
    for (QObject* child : item->children())
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
            return child;
    return nullptr;
}

class SkyOrbTest : public testing::Test {
protected:
    void TearDown() override { SkyPlatform::instance()->reset(); }

    QQuickItem* load(bool reduceMotion = false) {
        SkyPlatform::instance()->setReduceMotion(reduceMotion);
        if (!scene.load(R"(
            Item {
                width: 300; height: 300
                property int fired: 0
                SkyOrbButton { objectName: "orb"; onAction: parent.fired++ }
            })",
                        QSize(300, 300))) {
            ADD_FAILURE() << scene.errors().toStdString();
            return nullptr;
        }
        orb = RenderedScene::findItem(scene.item(), QStringLiteral("orb"));
        return orb;
    }
    void setPhase(const char* phase) {
        const SkyPhase::Phase typed = qstrcmp(phase, "on") == 0     ? SkyPhase::Phase::On
                                      : qstrcmp(phase, "busy") == 0 ? SkyPhase::Phase::Busy
                                                                    : SkyPhase::Phase::Off;
        orb->setProperty("phase", QVariant::fromValue(typed));
    }
    // The ring the orb's ripple repeater holds now, if any.
    QQuickItem* rippleItem() {
        auto* ripples = RenderedScene::findItem(orb, QStringLiteral("orbRipple"));
        QQuickItem* ring = nullptr;
        if (ripples && ripples->property("count").toInt() > 0)
            QMetaObject::invokeMethod(ripples, "itemAt", Q_RETURN_ARG(QQuickItem*, ring),
                                      Q_ARG(int, 0));
        return ring;
    }
    bool rippleShown() {
        QQuickItem* ring = rippleItem();
        return ring && ring->isVisible();
    }
    int fired() { return scene.item()->property("fired").toInt(); }
    void clickAt(QPointF inOrb) {
        QTest::mouseClick(scene.window(), Qt::LeftButton, {}, orb->mapToScene(inOrb).toPoint());
    }

    QQmlEngine engine;
    RenderedScene scene{engine};
    QQuickItem* orb = nullptr;
};

}  // namespace

TEST_F(SkyOrbTest, BusyToOnPlaysOneFreshRipple) {
    ASSERT_TRUE(load());
    setPhase("on");  // off -> on directly
    EXPECT_EQ(orb->property("ripple").toInt(), 0);
    EXPECT_FALSE(rippleShown());
    setPhase("off");
    setPhase("busy");
    setPhase("on");
    EXPECT_EQ(orb->property("ripple").toInt(), 1);
    ASSERT_TRUE(rippleShown());
    QQuickItem* first = rippleItem();
    setPhase("off");
    setPhase("busy");
    setPhase("off");
    EXPECT_EQ(orb->property("ripple").toInt(), 1);
    setPhase("busy");
    setPhase("on");
    EXPECT_EQ(orb->property("ripple").toInt(), 2);
    ASSERT_TRUE(rippleShown());
    EXPECT_NE(rippleItem(), first);
}

TEST_F(SkyOrbTest, AnOrbCreatedBusyRipplesOnItsFirstChangeToOn) {
    ASSERT_TRUE(scene.load(R"(
        Item {
            width: 300; height: 300
            SkyOrbButton { objectName: "orb"; phase: SkyPhase.Busy }
        })",
                           QSize(300, 300)))
        << scene.errors().toStdString();
    orb = RenderedScene::findItem(scene.item(), QStringLiteral("orb"));
    setPhase("on");
    EXPECT_EQ(orb->property("ripple").toInt(), 1);
    EXPECT_TRUE(rippleShown());
}

TEST_F(SkyOrbTest, ReduceMotionShowsNoRippleAndNothingTurnsOrBreathes) {
    ASSERT_TRUE(load(true));
    setPhase("busy");
    ASSERT_TRUE(scene.drawFrames());
    EXPECT_EQ(orb->property("spin").toDouble(), 0);
    EXPECT_EQ(orb->property("breath").toDouble(), 0);
    EXPECT_EQ(RenderedScene::findItem(orb, QStringLiteral("powerGlyph"))->opacity(), 1);
    setPhase("on");
    EXPECT_EQ(orb->property("ripple").toInt(), 1);
    EXPECT_FALSE(rippleShown());
    auto* disc =
        qobject_cast<SunGlassDisc*>(RenderedScene::findItem(orb, QStringLiteral("orbDisc")));
    ASSERT_TRUE(disc);
    EXPECT_EQ(disc->phaseDuration(), 250);
}

TEST_F(SkyOrbTest, WithMotionTheArcTurnsAndTheOrbBreathes) {
    ASSERT_TRUE(load(false));
    setPhase("busy");
    EXPECT_TRUE(QTest::qWaitFor([&] { return orb->property("spin").toDouble() > 0; }, 30000));
    setPhase("on");
    EXPECT_TRUE(QTest::qWaitFor([&] { return orb->property("breath").toDouble() > 0; }, 30000));
    auto* disc =
        qobject_cast<SunGlassDisc*>(RenderedScene::findItem(orb, QStringLiteral("orbDisc")));
    EXPECT_EQ(disc->phaseDuration(), 900);
}

// What would move unseen stands still: off, neither the hidden arc turns nor
// the unlit sun breathes, so the orb asks for no frame; both go on once
// they show again.
TEST_F(SkyOrbTest, AtRestNothingMovesUnseen) {
    ASSERT_TRUE(load(false));
    // Once the phase changes of the appearance have settled, frames come
    // and go and neither moves.
    double spin = 0, breath = 0;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            spin = orb->property("spin").toDouble();
            breath = orb->property("breath").toDouble();
            return scene.drawFrames() && orb->property("spin").toDouble() == spin &&
                   orb->property("breath").toDouble() == breath;
        },
        10000))
        << "the orb at rest still moves";
    setPhase("busy");
    EXPECT_TRUE(QTest::qWaitFor([&] { return orb->property("spin").toDouble() != spin; }, 30000))
        << "the arc shows and turns";
    setPhase("on");
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return orb->property("breath").toDouble() != breath; }, 30000))
        << "the sun shows and breathes";
    // The layers take the breath in its steps: drawn a few times a second,
    // not on every frame.
    auto* disc =
        qobject_cast<SunGlassDisc*>(RenderedScene::findItem(orb, QStringLiteral("orbDisc")));
    ASSERT_TRUE(disc);
    QSet<double> seen;
    for (int i = 0; i < 3; ++i) {
        const double shown = disc->breath();
        const double step = shown * SkyOrbButton::breathSteps;
        EXPECT_NEAR(step, std::round(step), 1e-9);
        seen.insert(shown);
        EXPECT_TRUE(QTest::qWaitFor([&] { return disc->breath() != shown; }, 30000));
    }
    EXPECT_EQ(seen.size(), 3) << "it still breathes";
}

// A breathing orb asks for a frame only when its breath reaches another
// step: nothing runs on every frame in between.
TEST_F(SkyOrbTest, BreathingDrawsAFrameOnlyPerStep) {
    ASSERT_TRUE(load(false));
    setPhase("on");
    auto* disc =
        qobject_cast<SunGlassDisc*>(RenderedScene::findItem(orb, QStringLiteral("orbDisc")));
    ASSERT_TRUE(disc);
    // The phase change's own animations end before the third step.
    for (int i = 0; i < 3; ++i) {
        const double shown = disc->breath();
        ASSERT_TRUE(QTest::qWaitFor([&] { return disc->breath() != shown; }, 30000));
    }
    int frames = 0;
    QObject::connect(scene.window(), &QQuickWindow::frameSwapped, scene.window(),
                     [&] { ++frames; });
    const int steps = 3;
    for (int i = 0; i < steps; ++i) {
        const double shown = disc->breath();
        ASSERT_TRUE(QTest::qWaitFor([&] { return disc->breath() != shown; }, 30000));
    }
    // The last step's frame; one fewer is allowed below.
    static_cast<void>(QTest::qWaitFor([&] { return frames >= steps; }, 30000));
    EXPECT_GE(frames, steps - 1) << "each step is drawn";
    EXPECT_LE(frames, steps + 1) << "and nothing between the steps";
}

// The breath is seen: on a virtual clock, an orb lit from its start shows
// another picture at the bottom, the middle and the top of its breath, and
// the same one again when the breath is back where it was.
TEST_F(SkyOrbTest, TheBreathChangesThePictureAndComesBack) {
    double now = 1000;  // a steady clock starts anywhere
    SkyBreathClock::setNowSource([&now] { return now; });
    const auto realClock = qScopeGuard([] { SkyBreathClock::setNowSource({}); });
    SkyPlatform::instance()->setReduceMotion(false);
    ASSERT_TRUE(scene.load(R"(
        Item {
            width: 300; height: 300
            SkyOrbButton { objectName: "orb"; phase: SkyPhase.On }
        })",
                           QSize(300, 300)))
        << scene.errors().toStdString();
    orb = RenderedScene::findItem(scene.item(), QStringLiteral("orb"));
    auto* clock = orb->findChild<SkyBreathClock*>();
    ASSERT_TRUE(clock);
    ASSERT_TRUE(clock->running());
    const double swing = clock->swing() / 1000.0;
    // The orb's square; each picture is taken as soon as the clock shows its
    // step, before its own timer may fire.
    const QRect square = orb->mapRectToScene(orb->boundingRect()).toAlignedRect();
    const auto pictureAt = [&](double breathed) {
        now = 1000 + breathed;
        clock->fire();
        return scene.window()->grabWindow().copy(square);
    };
    const double cycle = 20 * swing;  // after any step the timer may have shown
    const QImage low = pictureAt(cycle);
    EXPECT_EQ(orb->property("breath").toDouble(), 0);
    const QImage middle = pictureAt(cycle + swing / 2);
    EXPECT_EQ(orb->property("breath").toDouble(), 0.5);
    const QImage high = pictureAt(cycle + swing);
    EXPECT_EQ(orb->property("breath").toDouble(), 1);
    const QImage lowAgain = pictureAt(cycle + 2 * swing);
    EXPECT_EQ(orb->property("breath").toDouble(), 0);
    RenderedScene::keep(middle, QStringLiteral("orb-breath-middle"));
    EXPECT_TRUE(low != middle) << "the breath is seen";
    EXPECT_TRUE(middle != high);
    EXPECT_TRUE(low != high);
    EXPECT_TRUE(low == lowAgain) << "nothing else moves";
}

TEST_F(SkyOrbTest, OnlyTheInscribedCircleTakesClicks) {
    ASSERT_TRUE(load());
    const double c = orb->width() / 2;
    clickAt({c + 120, c});
    EXPECT_EQ(fired(), 1);
    clickAt({4, 4});
    clickAt({orb->width() - 4, orb->height() - 4});
    EXPECT_EQ(fired(), 1);
}

TEST_F(SkyOrbTest, PressingShrinksTheLabelAndLettingGoSpringsItBack) {
    ASSERT_TRUE(load());
    QQuickItem* label = RenderedScene::findItem(orb, QStringLiteral("orbLabel"));
    ASSERT_TRUE(label);
    const QPoint centre = orb->mapToScene(QPointF(orb->width() / 2, orb->height() / 2)).toPoint();
    // The spring comes to rest at its scale: near it over a few frames.
    const auto restsAt = [&](double scale) {
        return QTest::qWaitFor(
            [&] {
                return std::abs(label->scale() - scale) <= 0.002 && scene.drawFrames() &&
                       std::abs(label->scale() - scale) <= 0.002;
            },
            10000);
    };
    QTest::mousePress(scene.window(), Qt::LeftButton, {}, centre);
    EXPECT_TRUE(restsAt(0.96));
    EXPECT_NEAR(label->scale(), 0.96, 0.002);
    QTest::mouseRelease(scene.window(), Qt::LeftButton, {}, centre);
    EXPECT_TRUE(restsAt(1));
    EXPECT_NEAR(label->scale(), 1, 0.002);
    EXPECT_EQ(fired(), 1);
}

TEST_F(SkyOrbTest, DisabledOrbIsFadedAndNeverFires) {
    ASSERT_TRUE(load());
    orb->setEnabled(false);
    EXPECT_NEAR(orb->opacity(), 0.45, 1e-9);
    clickAt({orb->width() / 2, orb->height() / 2});
    orb->forceActiveFocus();
    QTest::keyClick(scene.window(), Qt::Key_Return);
    EXPECT_EQ(fired(), 0);
}

TEST_F(SkyOrbTest, ReturnActivatesAFocusedOrb) {
    ASSERT_TRUE(load());
    orb->forceActiveFocus();
    QTest::keyClick(scene.window(), Qt::Key_Return);
    EXPECT_EQ(fired(), 1);
}

TEST_F(SkyOrbTest, AnnouncedByPhaseAndFailedStillReadsOff) {
    ASSERT_TRUE(load());
    QObject* accessible = accessibleOf(orb);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->property("name").toString(), QStringLiteral("Подключение"));
    EXPECT_EQ(accessible->property("description").toString(), QStringLiteral("выключено"));
    orb->setProperty("isFailed", true);
    EXPECT_EQ(accessible->property("description").toString(), QStringLiteral("выключено"));
    setPhase("busy");
    EXPECT_EQ(accessible->property("description").toString(), QStringLiteral("подключаю"));
    orb->setProperty("face", QVariant::fromValue(SkyOrbFace::Face::Scan));
    EXPECT_EQ(accessible->property("name").toString(), QStringLiteral("Сканировать QR-код"));
    EXPECT_TRUE(accessible->property("description").toString().isEmpty());
}

namespace {

// The colour left in the orb's box: the summed chroma (max - min channel) of
// its pixels. Over a grey window it is the orb's own colour alone.
double chromaOf(const QImage& image, QQuickItem* item) {
    const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const qreal ratio = image.devicePixelRatio();
    double sum = 0;
    for (int y = int(box.top() * ratio); y < int(box.bottom() * ratio); ++y)
        for (int x = int(box.left() * ratio); x < int(box.right() * ratio); ++x) {
            const QColor c = image.pixelColor(x, y);
            sum +=
                std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()});
        }
    return sum;
}

}  // namespace

// The desaturation is an effect, which Qt Quick's software renderer (this
// suite's offscreen display, and the program's own choice where OpenGL would
// be drawn in software) does not draw: there the test runs again in a program
// of its own that draws with OpenGL (Mesa's llvmpipe on an X display of the
// test's own), as a desktop with a GPU draws the orb.
TEST_F(SkyOrbTest, FailedOrbKeepsThirtyPercentOfItsColourOnlyWhileFailed) {
    SkyPlatform::instance()->setReduceMotion(true);
    ASSERT_TRUE(scene.load("SkyOrbButton { objectName: \"orb\"; phase: SkyPhase.On }",
                           QSize(262, 262), QColor(128, 128, 128)))
        << scene.errors().toStdString();
    orb = scene.item();
    QQuickItem* label = RenderedScene::findItem(orb, QStringLiteral("orbLabel"));
    ASSERT_TRUE(label);
    const auto layered = [&] {
        return QQmlProperty::read(label, QStringLiteral("layer.enabled")).toBool();
    };
    // The renderer is known once the first frame is drawn.
    const double vivid = chromaOf(scene.grab(), orb);
    if (!orb->property("effects").toBool()) {
        ASSERT_TRUE(qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
            << "OpenGL was asked for, yet the orb is drawn in software";
        const quelt::test::PrivateDisplay display;
        ASSERT_FALSE(display.name.isEmpty()) << "Xvfb did not start";
        for (const auto& drawing : quelt::test::EveryRenderer::drawings) {
            if (drawing.software) continue;
            SCOPED_TRACE(drawing.name);
            const auto outcome = quelt::test::EveryRenderer::rerun(
                "SkyOrbTest.FailedOrbKeepsThirtyPercentOfItsColourOnlyWhileFailed", drawing,
                display.name);
            EXPECT_EQ(outcome.status, 0) << outcome.output.toStdString();
            EXPECT_TRUE(outcome.output.contains(QStringLiteral("drawn with ") +
                                                QString::fromLatin1(drawing.name)))
                << outcome.output.toStdString();
            EXPECT_TRUE(outcome.output.contains(QStringLiteral("[  PASSED  ] 1 test")))
                << outcome.output.toStdString();
        }
        return;
    }
    std::cout << quelt::test::EveryRenderer::drawnWith(*scene.window()).toStdString() << std::endl;
    EXPECT_FALSE(layered());
    ASSERT_GT(vivid, 0);
    orb->setProperty("isFailed", true);
    EXPECT_TRUE(layered());
    // Frames until the desaturation shows, and until it is gone again.
    const auto ratio = [&](const QImage& image) { return chromaOf(image, orb) / vivid; };
    const double failed =
        ratio(scene.grabWhen([&](const QImage& i) { return std::abs(ratio(i) - 0.3) <= 0.04; }));
    EXPECT_NEAR(failed, 0.3, 0.04);
    orb->setProperty("isFailed", false);
    EXPECT_FALSE(layered());
    const double again =
        ratio(scene.grabWhen([&](const QImage& i) { return std::abs(ratio(i) - 1.0) <= 0.01; }));
    EXPECT_NEAR(again, 1.0, 0.01);
}

TEST_F(SkyOrbTest, DimmedOnShowsTheEmber) {
    SkyPlatform::instance()->setReduceMotion(true);
    ASSERT_TRUE(scene.load(R"(
        Item {
            width: 300; height: 300
            SkyEnvironment.dimmed: true
            SkyOrbButton { objectName: "orb"; phase: SkyPhase.On }
        })",
                           QSize(300, 300)))
        << scene.errors().toStdString();
    orb = RenderedScene::findItem(scene.item(), QStringLiteral("orb"));
    auto* disc =
        qobject_cast<SunGlassDisc*>(RenderedScene::findItem(orb, QStringLiteral("orbDisc")));
    ASSERT_TRUE(disc);
    EXPECT_EQ(disc->currentLook().emberOpacity, 1);
    EXPECT_EQ(disc->currentLook().sunOpacity, 0);
    auto* glow = RenderedScene::findItem(orb, QStringLiteral("orbGlow"));
    EXPECT_EQ(glow->property("lookOpacity").toDouble(), 1);
}

// When the glyph lights up, its colour and its shadow ease out together.
TEST_F(SkyOrbTest, GlyphColourAndShadowChangeTogether) {
    ASSERT_TRUE(load());
    auto* glyph = RenderedScene::findItem(orb, QStringLiteral("powerGlyph"));
    ASSERT_TRUE(glyph);
    EXPECT_NEAR(glyph->property("shadowColor").value<QColor>().alphaF(), 0.25, 0.01);
    setPhase("busy");
    setPhase("on");
    // Neither jumps: right after the change both still show the old look...
    EXPECT_NEAR(glyph->property("shadowColor").value<QColor>().alphaF(), 0.25, 0.01);
    EXPECT_NE(glyph->property("color").value<QColor>(),
              QColor::fromRgbF(0.30f, 0.17f, 0.02f, 0.88f));
    // ...and once the 0.32 s have passed the dark ink stands without a shadow.
    const QColor ink = QColor::fromRgbF(0.30f, 0.17f, 0.02f, 0.88f);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return glyph->property("shadowColor").value<QColor>().alpha() == 0 &&
                   glyph->property("color").value<QColor>() == ink;
        },
        30000));
    EXPECT_EQ(glyph->property("shadowColor").value<QColor>().alpha(), 0);
    EXPECT_EQ(glyph->property("color").value<QColor>(), ink);
}

TEST(SkySunView, RisesIntoPlaceAndCountsTaps) {
    SkyPlatform::instance()->setReduceMotion(true);
    QQmlEngine engine;
    RenderedScene scene(engine);
    ASSERT_TRUE(scene.load("SkySun { diameter: 100 }", QSize(200, 200)))
        << scene.errors().toStdString();
    QQuickItem* sun = scene.item();
    QQuickItem* stack = RenderedScene::findItem(sun, QStringLiteral("sunStack"));
    EXPECT_EQ(sun->width(), 147);
    // The 0.3 s ease-out rise marks its end.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sun->property("risen").toBool(); }, 30000));
    EXPECT_NEAR(stack->opacity(), 1, 1e-6);
    EXPECT_NEAR(stack->scale(), 1, 1e-6);
    EXPECT_EQ(sun->property("breath").toDouble(), 0);  // never breathes under reduce motion
    QTest::mouseClick(scene.window(), Qt::LeftButton, {},
                      sun->mapToScene(QPointF(73, 73)).toPoint());
    QTest::mouseClick(scene.window(), Qt::LeftButton, {}, sun->mapToScene(QPointF(2, 2)).toPoint());
    EXPECT_EQ(sun->property("pulses").toInt(), 1);
    SkyPlatform::instance()->reset();
}

// The scan light follows the clock at every frame, and sits at mid-height
// without moving under reduce motion.
TEST(ScanFaceView, LightMovesWithTheClockAndStandsStillUnderReduceMotion) {
    QQmlEngine engine;
    RenderedScene scene(engine);
    ASSERT_TRUE(scene.load(R"(
        Item {
            width: 200; height: 100
            ScanFace { objectName: "moving" }
            ScanFace { objectName: "still"; x: 100; reduceMotion: true }
        })",
                           QSize(200, 100)))
        << scene.errors().toStdString();
    const auto barCentre = [&](const char* face) {
        QQuickItem* bar = RenderedScene::findItem(
            RenderedScene::findItem(scene.item(), QLatin1String(face)), QStringLiteral("scanBar"));
        return bar->y() + bar->height() / 2;
    };
    EXPECT_DOUBLE_EQ(barCentre("still"), 33);
    const double before = barCentre("moving");
    EXPECT_TRUE(QTest::qWaitFor([&] { return barCentre("moving") != before; }, 30000));
    EXPECT_DOUBLE_EQ(barCentre("still"), 33);
}
