#include "TestSupport.h"

#include "QmlTestSupport.h"
#include "shapes/SkyBlur.h"
#include "shapes/SkyShapeShadow.h"
#include "tokens/SkyCurve.h"
#include "tokens/SkyMotion.h"
#include "tokens/SkyMotionTokens.h"

#include <cmath>
#include <limits>

using namespace quelt::design;

namespace {

// QML's SpringAnimation integrator, step for step: 16 ms steps, the velocity
// gains spring * offset - damping * velocity each step.
double qtSpringValue(const SkySpring::Animation& animation, double seconds) {
    double value = 0, velocity = 0;
    const int steps = int(std::lround(seconds / 0.016));
    for (int i = 0; i < steps; ++i) {
        velocity = velocity + animation.spring * (1 - value) - animation.damping * velocity;
        value += velocity * 0.016;
    }
    return value;
}

}  // namespace

TEST(SkySpring, ContinuousModelFollowsResponseAndDamping) {
    const SkySpring spring{0.35, 0.8};
    EXPECT_NEAR(spring.stiffness(), std::pow(2 * M_PI / 0.35, 2), 1e-9);
    EXPECT_NEAR(spring.dampingCoefficient(), 4 * M_PI * 0.8 / 0.35, 1e-9);
    // Critically damped and overdamped springs never pass their target.
    for (const SkySpring& still : {SkySpring{0.4, 1.0}, SkySpring{0.4, 1.5}})
        for (double t = 0; t < 2; t += 0.05) EXPECT_LE(still.valueAt(t), 1.0 + 1e-12);
    EXPECT_NEAR(SkySpring(0.4, 1.0).valueAt(3), 1.0, 1e-6);
}

TEST(SkySpring, QtSpringAnimationTracksTheClosedForm) {
    for (const SkySpring& spring :
         {SkyMotion::springUI, SkyMotion::springKnob, SkySpring{0.28, 0.62}, SkySpring{0.28, 0.75},
          SkySpring{0.9, 0.84}}) {
        const auto animation = spring.animation();
        EXPECT_EQ(animation.mass, 1);
        // The integrator applies its first step at once, so its samples run
        // half a step ahead of the continuous spring; past that they agree.
        for (double t = 0.016; t < 2; t += 0.016) {
            SCOPED_TRACE(testing::Message()
                         << spring.response << "/" << spring.damping << " at " << t);
            EXPECT_NEAR(qtSpringValue(animation, t), spring.valueAt(t + 0.008), 0.02);
        }
    }
}

TEST(SkySpring, UnderdampedSpringOvershootsOnce) {
    const SkySpring knob = SkyMotion::springKnob;
    double peak = 0;
    for (double t = 0; t < 1; t += 0.004) peak = std::max(peak, knob.valueAt(t));
    // Overshoot of a damped oscillator: exp(-pi zeta / sqrt(1 - zeta^2)).
    EXPECT_NEAR(peak - 1, std::exp(-M_PI * 0.62 / std::sqrt(1 - 0.62 * 0.62)), 1e-3);
}

// A blur's pass takes a tap per device pixel out to three deviations, and no
// more than the most taps, spread wider instead.
TEST(SkyBlur, AKernelReachesThreeDeviationsATapPerDevicePixel) {
    const struct {
        double radius;
        double ratio;
        int taps;
        double spacing;
    } rows[] = {
        {1, 1, 3, 1},
        {1.5, 1, 5, 0.9},
        {4, 1, 12, 1},
        {4, 2, 24, 0.5},
        {6, 1.5, 27, 2.0 / 3},
        {10, 1, 30, 1},
        {10, 3, 64, 30.0 / 64},
        {40, 1, 64, 120.0 / 64},
        // A ratio that is no number draws as one pixel a point.
        {4, 0, 12, 1},
        {4, std::nan(""), 12, 1},
    };
    for (const auto& row : rows) {
        const auto kernel = SkyBlur::kernel(row.radius, row.ratio);
        EXPECT_EQ(kernel.taps, row.taps) << row.radius << " at " << row.ratio;
        EXPECT_NEAR(kernel.spacing, row.spacing, 1e-9) << row.radius << " at " << row.ratio;
        EXPECT_NEAR(kernel.taps * kernel.spacing, SkyBlur::reach(row.radius), 1e-9);
    }
    // No blur: no taps, whatever the radius was.
    constexpr double infinite = std::numeric_limits<double>::infinity();
    for (double none : {0.0, -3.0, std::nan(""), infinite})
        EXPECT_EQ(SkyBlur::kernel(none, 1), SkyBlur::Kernel{}) << none;
    EXPECT_EQ(SkyBlur::kernel(1e300, 2).taps, SkyBlur::mostTaps);
    // An infinite blur is no length: no reach, a plain shadow picture.
    EXPECT_EQ(SkyBlur::reach(infinite), 0);
    const QImage picture = SkyShapeShadow::render({20, 10}, 4, false, infinite, Qt::black, 1);
    EXPECT_EQ(picture.size(), QSize(20, 10));
    EXPECT_EQ(SkyBlur::reach(6), 18);
}

// The platform's ease-out and ease-in-out are the style-sheet Béziers
// (0, 0, 0.58, 1) and (0.42, 0, 0.58, 1), not Qt's polynomial curves.
TEST(SkyCurve, PlatformCurvesAreTheirBeziers) {
    struct Case {
        SkyCurve curve;
        double t, value;
    };
    for (const Case& c :
         {Case{SkyCurves::easeOut, 0.25, 0.378138}, Case{SkyCurves::easeOut, 0.5, 0.684643},
          Case{SkyCurves::easeInOut, 0.25, 0.129162}, Case{SkyCurves::easeInOut, 0.5, 0.5}}) {
        EXPECT_NEAR(c.curve.valueAt(c.t), c.value, 2e-3) << c.t;
        EXPECT_NEAR(c.curve.easing().valueForProgress(c.t), c.value, 2e-3) << c.t;
    }
    for (double edge : {-1.0, 0.0, std::nan("")}) EXPECT_EQ(SkyCurves::easeOut.valueAt(edge), 0);
    EXPECT_EQ(SkyCurves::easeOut.valueAt(1), 1);
    EXPECT_EQ(SkyCurves::easeInOut.valueAt(7), 1);
}

TEST(SkyCurve, QmlAnimationsTakeTheTokenCurves) {
    quelt::test::QmlScene scene;
    auto root = scene.create("NumberAnimation { easing: SkyMotion.easeOut }");
    ASSERT_TRUE(root) << scene.errors.toStdString();
    const auto easing = root->property("easing").value<QEasingCurve>();
    EXPECT_EQ(easing, SkyCurves::easeOut.easing());
    EXPECT_NEAR(easing.valueForProgress(0.5), 0.684643, 2e-3);
}

// QML durations are whole milliseconds in an int: rounded, and bounded where
// seconds are not a duration at all.
TEST(SkyMotion, MillisecondsForQml) {
    SkyMotionTokens tokens;
    EXPECT_EQ(tokens.milliseconds(0.32), 320);
    EXPECT_EQ(tokens.milliseconds(0.0125), 13);
    EXPECT_EQ(tokens.milliseconds(std::nan("")), 0);
    EXPECT_EQ(tokens.milliseconds(1e12), std::numeric_limits<int>::max());
    EXPECT_EQ(tokens.milliseconds(std::numeric_limits<double>::infinity()),
              std::numeric_limits<int>::max());
    EXPECT_EQ(tokens.milliseconds(-1e12), std::numeric_limits<int>::min());
}
