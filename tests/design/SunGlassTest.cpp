/*
 * Checks the looks of the sun button as plain values, mostly without a window. The phase, the
 * diameter, the dimmed flag and the breath go into pure functions, which return opacities, colours
 * and lengths for the disc, its halo, the ring and the glyph. Breathing is split into a continuous
 * curve over time, a rounding to even steps and a search for the moment of the next step, and the
 * tests check that the three agree. Painting is tried on images, and the two items at the end are
 * checked only for the diameters they accept.
 */
#include "TestSupport.h"

#include "orb/SkyOrbButton.h"
#include "orb/SkySun.h"
#include "orb/SunGlass.h"
#include "orb/SunGlassDisc.h"
#include "tokens/SkyGlassSolid.h"
#include "tokens/SkyInk.h"

#include <QPainter>

#include <cmath>
#include <limits>

using namespace quelt::design;

namespace {

// Shortens the disc tests by leaving the last flag off; the tests of the solid base set it
// themselves.
SunGlass::DiscLook discOf(SunSwitchPhase phase, double diameter, bool dimmed, double breath = 0) {
    return SunGlass::disc({phase, diameter, dimmed, breath, false});
}

}  // namespace

TEST(SunSwitchPhase, RawValuesAreExact) {
    // Pins the order of the phases as well as their number.
    EXPECT_EQ(allCases<SunSwitchPhase>(),
              (std::array{SunSwitchPhase::off, SunSwitchPhase::busy, SunSwitchPhase::on}));
    EXPECT_EQ(fromRawValue<SunSwitchPhase>(u"busy"), SunSwitchPhase::busy);
    EXPECT_FALSE(fromRawValue<SunSwitchPhase>(u"Busy").has_value());
    // Empty text is not taken for off; like a name in the wrong case it gives no phase.
    EXPECT_FALSE(fromRawValue<SunSwitchPhase>(u"").has_value());
    EXPECT_EQ(rawValue(SunSwitchPhase::on), "on");
}

TEST(SunGlassDisc, OffAt178) {
    // At a diameter of 178 the lengths appear unscaled, so the numbers below are the design's base
    // values.
    const auto look = discOf(SunSwitchPhase::off, 178, false);
    EXPECT_EQ(look.sunOpacity, 0);
    EXPECT_EQ(look.emberOpacity, 0);
    EXPECT_EQ(look.busyGlowOpacity, 0);
    EXPECT_EQ(look.skyBounceOpacity, 0);
    EXPECT_EQ(look.tint, SkyColor::white(0.03));
    EXPECT_FALSE(look.isLight);
    EXPECT_EQ(look.highlightCentre, 0.24);
    EXPECT_EQ(look.highlightMiddle, 0.09);
    EXPECT_EQ(look.innerShadowOpacity, 0.22);
    EXPECT_EQ(look.rim,
              (std::array{SkyColor::white(0.65), SkyColor::white(0.1), SkyColor::white(0.3)}));
    EXPECT_EQ(look.dropShadow, SkyColor::black(0.22));
    EXPECT_EQ(look.dropShadowRadius, 20);
    EXPECT_EQ(look.dropShadowY, 12);
    EXPECT_EQ(look.innerShadowWidth, 12);
    EXPECT_EQ(look.innerShadowBlur, 8);
    EXPECT_EQ(look.innerShadowY, 6);
    EXPECT_DOUBLE_EQ(look.rimWidth, 1.2);
    // Even while off the scales stand at the low end of the breath, because the helper passes a
    // breath of 0.
    EXPECT_EQ(look.sunScale, 0.97);
    EXPECT_EQ(look.emberScale, 0.96);
}

TEST(SunGlassDisc, OnDimmedShowsTheEmberOnDarkGlass) {
    const auto look = discOf(SunSwitchPhase::on, 178, true);
    EXPECT_EQ(look.emberOpacity, 1);
    EXPECT_EQ(look.sunOpacity, 0);
    EXPECT_FALSE(look.isLight);
    EXPECT_EQ(look.tint, SkyColor::white(0.05));
    // A dimmed disc keeps the heavy shadow of the off look, although the phase is on; only the lit
    // disc gets the light one of 0.1.
    EXPECT_EQ(look.dropShadow, SkyColor::black(0.22));
    EXPECT_EQ(look.skyBounceOpacity, 0);
    const auto glow = SunGlass::glow(SunSwitchPhase::on, 178, true, 0);
    EXPECT_EQ(glow.opacity, 1);
    EXPECT_DOUBLE_EQ(glow.stops[0].color.opacity, 0.29);  // 0.58 at half intensity
}

TEST(SunGlassDisc, OnLitShowsTheSunOnLightGlass) {
    const auto look = discOf(SunSwitchPhase::on, 178, false);
    EXPECT_EQ(look.sunOpacity, 1);
    EXPECT_EQ(look.emberOpacity, 0);
    EXPECT_TRUE(look.isLight);
    EXPECT_EQ(look.skyBounceOpacity, 1);
    EXPECT_EQ(look.dropShadow, SkyColor::black(0.1));
    EXPECT_EQ(look.highlightCentre, 0.62);
    EXPECT_EQ(look.innerShadowOpacity, 0.05);
    EXPECT_EQ(look.rim[0], SkyColor::white(0.42));
    // The flag shortens the fade from 0.32 to 0.2 seconds but does not remove it.
    EXPECT_EQ(SunGlass::sunFadeSeconds(false), 0.32);
    EXPECT_EQ(SunGlass::sunFadeSeconds(true), 0.2);
    // With the last flag set the disc gets a solid base, which follows the same choice of light or
    // dark glass: light when on and lit, dark when off.
    EXPECT_EQ(SunGlass::disc({SunSwitchPhase::on, 178, false, 0, true}).base, SkyGlassSolid::light);
    EXPECT_EQ(SunGlass::disc({SunSwitchPhase::off, 178, false, 0, true}).base, SkyGlassSolid::dark);
}

TEST(SunGlassDisc, BusyIsCoralAndItsGlowHidden) {
    for (bool dimmed : {false, true}) {
        const auto look = discOf(SunSwitchPhase::busy, 178, dimmed);
        EXPECT_EQ(look.tint, (SkyColor{1.0, 0.62, 0.58, 0.16}));
        EXPECT_EQ(look.busyGlowOpacity, 1);
        // Dimming halves the strength of the glow, while its opacity stays at 1.
        EXPECT_EQ(look.busyGlowStrength, dimmed ? 0.2 : 0.4);
        // Busy has its own glow inside the disc, so the outer halo stays hidden even at the top of
        // the breath.
        EXPECT_EQ(SunGlass::glow(SunSwitchPhase::busy, 178, dimmed, 1).opacity, 0);
    }
}

TEST(SunGlassDisc, LengthsScaleWithTheDiameter) {
    // 89 is half of 178, so the lengths halve: 12 to 6, 8 to 4, 20 to 10. The rim is the
    // exception, as it does not go below 1.
    const auto half = discOf(SunSwitchPhase::off, 89, false);
    EXPECT_DOUBLE_EQ(half.innerShadowWidth, 6);
    EXPECT_DOUBLE_EQ(half.innerShadowBlur, 4);
    EXPECT_DOUBLE_EQ(half.innerShadowY, 3);
    EXPECT_DOUBLE_EQ(half.dropShadowRadius, 10);
    EXPECT_DOUBLE_EQ(half.dropShadowY, 6);
    EXPECT_DOUBLE_EQ(half.rimWidth, 1.0);  // 1.2 u would be 0.6
    const auto small = discOf(SunSwitchPhase::off, 50, false);
    EXPECT_EQ(small.rimWidth, 1.0);
    // 12 * 50 / 178 = 3.37.
    EXPECT_NEAR(small.innerShadowWidth, 3.37, 0.005);
    // The halo's side is 2.6 diameters: 2.6 * 89 = 231.4.
    EXPECT_DOUBLE_EQ(SunGlass::glow(SunSwitchPhase::on, 89, false, 0).side, 231.4);
}

TEST(SunGlassDisc, BreathingScalesEachLayerBetweenItsBounds) {
    // The breath runs from 0 to 1 and each layer maps it to its own range: the sun swings by 0.03
    // around 1 and the ember by 0.04, while the halo only grows from its natural size.
    const auto in = discOf(SunSwitchPhase::on, 178, false, 0);
    const auto out = discOf(SunSwitchPhase::on, 178, false, 1);
    EXPECT_EQ(in.sunScale, 0.97);
    EXPECT_EQ(out.sunScale, 1.03);
    EXPECT_EQ(in.emberScale, 0.96);
    EXPECT_EQ(out.emberScale, 1.04);
    EXPECT_EQ(SunGlass::glow(SunSwitchPhase::on, 178, false, 0).scale, 1.0);
    EXPECT_EQ(SunGlass::glow(SunSwitchPhase::on, 178, false, 1).scale, 1.05);
}

TEST(SunGlassDisc, MixRunsFromOneLookToTheOther) {
    const auto off = discOf(SunSwitchPhase::off, 178, false);
    const auto on = discOf(SunSwitchPhase::on, 178, false);
    // The ends have to match exactly, including fields that cannot be blended, so a finished
    // transition leaves no trace of the look it came from.
    EXPECT_EQ(SunGlass::mix(off, on, 0), off);
    EXPECT_EQ(SunGlass::mix(off, on, 1), on);
    const auto half = SunGlass::mix(off, on, 0.5);
    EXPECT_DOUBLE_EQ(half.skyBounceOpacity, 0.5);
    // Halfway between 0.22 when off and 0.1 when on.
    EXPECT_DOUBLE_EQ(half.dropShadow.opacity, 0.16);
}

TEST(SunRipple, RestAndRunLooks) {
    EXPECT_EQ(SunGlass::ripple(false), (SunGlass::RippleLook{2.5, 1.0, 0.85}));
    // The two looks are the ends of one run: the first number falls from 2.5 to 0.5 while the
    // second grows from 1 to 1.55 and the third fades from 0.85 to 0.
    EXPECT_EQ(SunGlass::ripple(true), (SunGlass::RippleLook{0.5, 1.55, 0}));
    EXPECT_EQ(SunGlass::rippleSeconds, 1.25);
}

TEST(SunGlassDisc, BusyDiscPaintsEveryFrameOfItsBreath) {
    // The busy orb repaints its disc every frame while it breathes (the time
    // a frame takes is measured by the design benchmarks).
    QImage target(QSize(356, 356), QImage::Format_ARGB32_Premultiplied);
    // The image has 356 pixels for 178 points. With this ratio set, the painter works in points
    // and the disc fills the image.
    target.setDevicePixelRatio(2);
    const auto first = discOf(SunSwitchPhase::busy, 178, false);
    // Made once from the first look and passed to each frame, since the frames differ only in
    // their breath.
    const QImage inner = SunGlass::innerShadowImage(first, 2);
    constexpr int frames = 30;
    for (int i = 0; i < frames; ++i) {
        // Clears the last frame; its pixels would otherwise satisfy the check below even if
        // nothing were painted.
        target.fill(Qt::transparent);
        QPainter painter(&target);
        SunGlass::paintDisc(painter, discOf(SunSwitchPhase::busy, 178, false, i / double(frames)),
                            inner);
        // The painter has to let go of the image before its pixels are read.
        painter.end();
        // Pixels are addressed in device pixels, so 178, 178 is the centre of the disc.
        EXPECT_NE(target.pixelColor(178, 178).alpha(), 0) << "frame " << i;
    }
}

TEST(SkyOrbButton, HitAreaIsTheInscribedCircle) {
    const double c = SkyOrbButton::frame / 2;
    EXPECT_TRUE(SkyOrbButton::hits({c + 120, c}));
    // Just inside the circle; the last point below lies just outside it, at 93 * 1.414 = 131.5.
    // The two together hold the radius to within a point.
    EXPECT_TRUE(SkyOrbButton::hits({c, c - 130.9}));
    EXPECT_FALSE(SkyOrbButton::hits({5, 5}));
    EXPECT_FALSE(SkyOrbButton::hits({257, 257}));
    EXPECT_FALSE(SkyOrbButton::hits({c + 93, c + 93}));  // 131.5 from the centre
}

TEST(SkyOrbButton, RippleCountsOnlyBusyToOn) {
    using P = SunSwitchPhase;
    // The counter goes up by one when connecting succeeds. The other changes, including on to on,
    // hand it back as it was.
    EXPECT_EQ(SkyOrbButton::nextRipple(P::busy, P::on, 0), 1);
    EXPECT_EQ(SkyOrbButton::nextRipple(P::busy, P::on, 1), 2);
    for (auto [from, to] : {std::pair{P::off, P::on},
                            {P::on, P::off},
                            {P::busy, P::off},
                            {P::off, P::busy},
                            {P::on, P::busy},
                            {P::on, P::on}})
        EXPECT_EQ(SkyOrbButton::nextRipple(from, to, 3), 3)
            << rawValue(from).toStdString() << rawValue(to).toStdString();
    EXPECT_TRUE(SkyOrbButton::showsRipple(1, false));
    EXPECT_FALSE(SkyOrbButton::showsRipple(1, true));
    // With a count of 0 nothing has rippled yet, so nothing is shown; the flag in the line above
    // hides the ripple whatever the count.
    EXPECT_FALSE(SkyOrbButton::showsRipple(0, false));
}

TEST(SkyOrbButton, RingAndGlyphByPhase) {
    using P = SunSwitchPhase;
    EXPECT_EQ(SkyOrbButton::ring(P::busy, false).busyArcOpacity, 1);
    EXPECT_EQ(SkyOrbButton::ring(P::busy, false).onRingTrim, 0);
    EXPECT_EQ(SkyOrbButton::ring(P::on, false).onRingTrim, 1);
    EXPECT_EQ(SkyOrbButton::ring(P::on, false).onRingColor, SkyInk::gold.withOpacity(0.9));
    // With the flag set the ring turns weaker, from 0.9 to 0.725, but stays gold and fully drawn.
    EXPECT_EQ(SkyOrbButton::ring(P::on, true).onRingColor, SkyInk::gold.withOpacity(0.725));
    EXPECT_EQ(SkyOrbButton::ring(P::on, true).onRingShadow, SkyInk::gold.withOpacity(0.2));
    EXPECT_EQ(SkyOrbButton::ring(P::off, false).busyArcOpacity, 0);
    // Dark ink without a shadow suits the light glass of the lit disc. With the second argument
    // set the glyph goes back to the primary ink and needs its shadow again.
    EXPECT_EQ(SkyOrbButton::glyph(P::on, false, false).color, (SkyColor{0.30, 0.17, 0.02, 0.88}));
    EXPECT_EQ(SkyOrbButton::glyph(P::on, false, false).shadow.opacity, 0);
    EXPECT_EQ(SkyOrbButton::glyph(P::on, true, false).color, SkyInk::primary);
    EXPECT_EQ(SkyOrbButton::glyph(P::on, true, false).shadow, SkyColor::black(0.25));
    EXPECT_TRUE(SkyOrbButton::glyph(P::busy, false, false).pulses);
    // The third argument stops the pulse even while busy, and the other phases do not pulse at
    // all.
    EXPECT_FALSE(SkyOrbButton::glyph(P::busy, false, true).pulses);
    EXPECT_FALSE(SkyOrbButton::glyph(P::off, false, false).pulses);
    EXPECT_EQ(SkyOrbButton::phaseSeconds(false), 0.9);
    EXPECT_EQ(SkyOrbButton::phaseSeconds(true), 0.25);
    EXPECT_EQ(SkyOrbButton::glyphSeconds(true), 0.2);
}

// The breath swings up and back in ease-in-out halves of one swing each,
// and goes on without end.
TEST(SkyOrbButton, BreathSwingsUpAndBackOnTheEaseInOutCurve) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Times are written as multiples of the swing. One full breath lasts two swings, so 10.25
    // swings leave 0.25 and give 0.12916 again, and 11.1 leave 1.1, a tenth of the way back down.
    // Times before the start, times that are not finite and swings that are not positive numbers
    // give 0.
    const struct {
        double seconds, swing, breath;
    } cases[] = {
        {0, 3.8, 0},
        {0.25 * 3.8, 3.8, 0.12916},  // the curve a quarter of the way up
        {0.5 * 3.8, 3.8, 0.5},
        {0.75 * 3.8, 3.8, 0.87084},
        {3.8, 3.8, 1},
        {1.25 * 3.8, 3.8, 0.87084},  // back down on the same curve
        {1.5 * 3.8, 3.8, 0.5},
        {2 * 3.8, 3.8, 0},
        {10.25 * 3.8, 3.8, 0.12916},  // five swings up and back later
        {11.1 * 3.8, 3.8, 1 - 0.01972},
        {0.1, 1, 0.01972},
        {-1, 3.8, 0},  // before the start
        {nan, 3.8, 0},
        {inf, 3.8, 0},
        {1, 0, 0},  // no swing: no breath
        {1, -2, 0},
        {1, nan, 0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(SkyOrbButton::breath(c.seconds, c.swing), c.breath, 2e-4)
            << c.seconds << " s, swing " << c.swing;
}

TEST(SkyOrbButton, TheLayersTakeTheBreathInEvenSteps) {
    // Steps are rounded to the nearest, with a half going up: 0.49 of a step shows 0, 0.5 shows
    // one step and 1.51 shows two. Input outside 0 to 1 is held at the ends.
    const double step = 1.0 / SkyOrbButton::breathSteps;
    const struct {
        double breath, shown;
    } cases[] = {
        {0, 0},
        {0.49 * step, 0},
        {0.5 * step, step},
        {1.2 * step, step},
        {1.51 * step, 2 * step},
        {1 - 0.4 * step, 1},
        {1, 1},
        {-0.3, 0},
        {1.7, 1},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(SkyOrbButton::breathStep(c.breath), c.shown) << c.breath;
}

// Walking from step to step, one swing up and back shows every step of the
// way up and of the way down once: a few frames a second, none missed.
TEST(SkyOrbButton, NextBreathStepFindsEveryChangeAndNoOther) {
    for (const double swing : {3.8, 1.0}) {
        // The starts cover rest, the way up, the exact end of a breath and the way down, as 5.7
        // swings leave 1.7 after two full breaths.
        for (const double start : {0.0, 0.3 * swing, 2 * swing, 5.7 * swing}) {
            double t = start;
            int changes = 0;
            double shown = SkyOrbButton::breathStep(SkyOrbButton::breath(t, swing));
            while (true) {
                const double next = SkyOrbButton::nextBreathStep(t, swing);
                // Each answer has to lie strictly later than the question; an equal time would
                // keep this loop, and a timer driven by it, on the same spot.
                ASSERT_GT(next, t);
                // Two swings are one whole breath, so the number of changes is the same from
                // whichever point the walk starts.
                if (next > start + 2 * swing) break;
                // Nothing changes before it; at it the breath has the next step.
                for (int k = 1; k < 8; ++k) {
                    // Samples seven moments between the two changes; the shown step has to be the
                    // same at each.
                    const double between = t + (next - t) * k / 8;
                    ASSERT_EQ(SkyOrbButton::breathStep(SkyOrbButton::breath(between, swing)), shown)
                        << "a change before " << next << " s was missed";
                }
                const double now = SkyOrbButton::breathStep(SkyOrbButton::breath(next, swing));
                // The difference is exactly one step, up or down, so no step is jumped over.
                ASSERT_NEAR(std::abs(now - shown), 1.0 / SkyOrbButton::breathSteps, 1e-12);
                // Asked a microsecond before the change, the search has to name the same moment
                // and not skip to the one after it.
                EXPECT_NEAR(SkyOrbButton::nextBreathStep(next - 1e-6, swing), next, 1e-6)
                    << "the change falls at its moment, not later";
                shown = now;
                t = next;
                ++changes;
            }
            // From 0 to 1 there are as many changes as steps, and as many again on the way back.
            EXPECT_EQ(changes, 2 * SkyOrbButton::breathSteps)
                << "swing " << swing << ", from " << start << " s";
        }
    }
    // At the top the breath stays on its last step until it turns back.
    const double top = SkyOrbButton::nextBreathStep(3.8 - 0.01, 3.8);
    // Shortly before the top the last step is already showing, so the next change lies beyond the
    // turning point, on the way down.
    EXPECT_GT(top, 3.8);
    EXPECT_DOUBLE_EQ(SkyOrbButton::breathStep(SkyOrbButton::breath(top, 3.8)),
                     1 - 1.0 / SkyOrbButton::breathSteps);
    const double inf = std::numeric_limits<double>::infinity();
    // Infinity means that no change will come. A caller that sets a timer has to test for it
    // before turning it into a delay.
    EXPECT_EQ(SkyOrbButton::nextBreathStep(1, 0), inf);
    EXPECT_EQ(SkyOrbButton::nextBreathStep(std::numeric_limits<double>::quiet_NaN(), 3.8), inf);
    EXPECT_EQ(SkyOrbButton::nextBreathStep(inf, 3.8), inf);
    EXPECT_GT(SkyOrbButton::nextBreathStep(-5, 3.8), 0)
        << "before the start it waits for the first";
}

TEST(SkyOrbButton, ConicalStopsRunCounterClockwise) {
    const QGradientStops stops =
        SkyOrbButton::conicalStops({{0, SkyColor::black(0)}, {90, SkyColor::white(1)}});
    ASSERT_EQ(stops.size(), 2);
    EXPECT_DOUBLE_EQ(stops[0].first,
                     0.75);  // 90 degrees clockwise is three quarters counter-clockwise
    EXPECT_EQ(stops[0].second, QColor(Qt::white));
    EXPECT_DOUBLE_EQ(stops[1].first, 1.0);
    const auto arc = SkyOrbButton::busyArcConicalStops();
    // Positions may repeat, which makes a hard edge in the gradient, but they must not run
    // backwards.
    for (qsizetype i = 1; i < arc.size(); ++i) EXPECT_LE(arc[i - 1].first, arc[i].first);
}

TEST(SkyOrbButton, AccessibilityTexts) {
    using F = SkyOrbButton::Face;
    EXPECT_EQ(SkyOrbButton::accessibilityLabel(F::power), "Подключение");
    EXPECT_EQ(SkyOrbButton::accessibilityLabel(F::scan), "Сканировать QR-код");
    EXPECT_EQ(SkyOrbButton::accessibilityValue(F::power, SunSwitchPhase::off), "выключено");
    EXPECT_EQ(SkyOrbButton::accessibilityValue(F::power, SunSwitchPhase::busy), "подключаю");
    EXPECT_EQ(SkyOrbButton::accessibilityValue(F::power, SunSwitchPhase::on), "подключено");
    // The scan face has no state to announce, so its value stays empty even when the phase is on.
    EXPECT_TRUE(SkyOrbButton::accessibilityValue(F::scan, SunSwitchPhase::on).isEmpty());
}

TEST(ScanFace, LightAtWholeAndHalfPeriods) {
    // Exact multiples of the period as doubles (a power-of-two factor).
    for (double t : {0.0, 3.2, 6.4, 3.2 * 1024}) {
        const auto light = ScanFace::light(t);
        EXPECT_NEAR(light.position, 0.14, 1e-9) << t;
        // At the start of a period the light is at its upper end, 0.14, and already counts as
        // falling.
        EXPECT_TRUE(light.falling) << t;
    }
    const auto half = ScanFace::light(1.6);
    // Half of the 3.2 second period: the light has reached its lower end, 0.86, and turns.
    EXPECT_DOUBLE_EQ(half.position, 0.86);
    EXPECT_FALSE(half.falling);  // p = 0.5 exactly counts as rising
    const auto quarter = ScanFace::light(0.8);
    // A quarter of the way the light is midway between 0.14 and 0.86. It passes the same place at
    // three quarters, so only the falling flag tells the two apart.
    EXPECT_DOUBLE_EQ(quarter.position, 0.5);
    EXPECT_TRUE(quarter.falling);
    const auto threeQuarters = ScanFace::light(2.4);
    EXPECT_DOUBLE_EQ(threeQuarters.position, 0.5);
    EXPECT_FALSE(threeQuarters.falling);
    // A time that is not a number gives the resting light, so no NaN reaches the drawing.
    EXPECT_EQ(ScanFace::light(std::nan("")), ScanFace::stillLight);
    EXPECT_DOUBLE_EQ(ScanFace::strength(ScanFace::power(true)), 0.725);
    EXPECT_DOUBLE_EQ(ScanFace::strength(ScanFace::power(false)), 1.0);
}

TEST(ScanFace, ViewfinderCornersIn66) {
    // An arm is 0.27 of the side long: 0.27 * 66 = 17.82, and from the far edge 66 - 17.82 =
    // 48.18. The corner radius is 7, which puts the far curves at 59.
    const QString path = ScanFace::viewfinderCorners(QRectF(0, 0, 66, 66));
    EXPECT_TRUE(path.startsWith(QStringLiteral(
        "M 0 17.82 L 0 7 Q 0 0 7 0 L 17.82 0 M 66 17.82 L 66 7 Q 66 0 59 0 L 48.18 0")))
        << path.toStdString();
    EXPECT_TRUE(path.endsWith(QStringLiteral("M 0 48.18 L 0 59 Q 0 66 7 66 L 17.82 66")))
        << path.toStdString();
}

TEST(SkySun, PlacementBeforeAndAfterRising) {
    EXPECT_EQ(SkySun::placement(false, false, 100), (SkySun::Placement{0.86, 25, 0}));
    // The second flag removes the shift of 25 but keeps the smaller scale and the zero in the last
    // place, so the sun still changes on rising, without travelling.
    EXPECT_EQ(SkySun::placement(false, true, 100), (SkySun::Placement{0.86, 0, 0}));
    EXPECT_EQ(SkySun::placement(true, false, 100), (SkySun::Placement{1, 0, 1}));
    // The sun's side is 1.47 times the given diameter.
    EXPECT_DOUBLE_EQ(SkySun::side(100), 147);
}

TEST(SunGlassGlow, AdditivePictureKeepsColourAndClearsCoverage) {
    QImage image(2, 1, QImage::Format_ARGB32_Premultiplied);
    // The colours are premultiplied, so they may not exceed the coverage of 128 here. After the
    // call they do, and that is what makes the blend add light.
    image.setPixel(0, 0, qRgba(100, 50, 20, 128));
    image.setPixel(1, 0, qRgba(0, 0, 0, 0));
    SunGlass::makeAdditive(image);
    EXPECT_EQ(image.pixel(0, 0), qRgba(100, 50, 20, 0));
    EXPECT_EQ(image.pixel(1, 0), qRgba(0, 0, 0, 0));
    // The scene graph blends premultiplied "over": src + (1 - src.a) * dst,
    // which for a cleared coverage is the sum.
    const QRgb src = image.pixel(0, 0), dst = qRgba(10, 20, 80, 255);
    const auto over = [&](int s, int d) {
        return std::min(255, s + (255 - qAlpha(src)) * d / 255);
    };
    // With a coverage of 0 the destination keeps its full weight, so the channels add up: 100 + 10
    // = 110, 50 + 20 = 70 and 20 + 80 = 100.
    EXPECT_EQ(qRgba(over(qRed(src), qRed(dst)), over(qGreen(src), qGreen(dst)),
                    over(qBlue(src), qBlue(dst)), 255),
              qRgba(110, 70, 100, 255));
}

TEST(SunGlassDisc, KeepsItsDiameterWhenGivenOneThatIsNotASize) {
    // A disc and a halo of no finite size cannot be laid out or painted.
    SunGlassDisc disc;
    SunGlassGlow glow;
    // A valid size comes first, so the loop can tell a refused value from one that was replaced by
    // a default.
    disc.setDiameter(50);
    glow.setDiameter(50);
    for (double bad : {std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity(), std::nan(""), -1.0}) {
        disc.setDiameter(bad);
        glow.setDiameter(bad);
        // A refused value leaves the last good diameter in place, neither clamped nor reset.
        EXPECT_EQ(disc.diameter(), 50) << bad;
        EXPECT_EQ(glow.diameter(), 50) << bad;
        EXPECT_TRUE(std::isfinite(disc.width()) && std::isfinite(glow.width())) << bad;
    }
    // Zero is a proper size, an empty disc, and is accepted; only negative and non-finite values
    // are refused.
    disc.setDiameter(0);
    EXPECT_EQ(disc.diameter(), 0);
}
