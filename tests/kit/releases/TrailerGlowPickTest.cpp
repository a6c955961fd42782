#include "releases/TrailerGlowPick.h"

#include "TestSupport.h"

#include <cmath>
#include <limits>

using namespace quelt;
using namespace quelt::TrailerGlowPick;

namespace {

QList<RGB> times(int n, RGB c) {
    return QList<RGB>(n, c);
}

void expectNear(const RGB& a, const RGB& b) {
    EXPECT_NEAR(a.r, b.r, 1e-12);
    EXPECT_NEAR(a.g, b.g, 1e-12);
    EXPECT_NEAR(a.b, b.b, 1e-12);
}

}  // namespace

TEST(TrailerGlowPick, HsvTable) {
    struct Case {
        RGB in;
        HSV out;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}},   {{1, 0, 0}, {0, 1, 1}},     {{0, 1, 0}, {120, 1, 1}},
        {{0, 0, 1}, {240, 1, 1}}, {{1, 0, 0.5}, {330, 1, 1}}, {{0.5, 0.5, 0.5}, {0, 0, 0.5}},
    };
    for (const Case& c : cases) {
        const HSV h = hsv(c.in);
        EXPECT_NEAR(h.h, c.out.h, 1e-9);
        EXPECT_NEAR(h.s, c.out.s, 1e-12);
        EXPECT_NEAR(h.v, c.out.v, 1e-12);
    }
}

TEST(TrailerGlowPick, DirtyColours) {
    EXPECT_TRUE(isDirty({0.5, 0.45, 0.1}));    // olive below the brightness bar
    EXPECT_FALSE(isDirty({0.9, 0.8, 0.2}));    // the same hue, bright
    EXPECT_TRUE(isDirty({0.3, 0.3, 0.3}));     // grey
    EXPECT_TRUE(isDirty({0.05, 0.02, 0.01}));  // too dark
    EXPECT_FALSE(isDirty({0.12, 0, 0}));       // v of exactly 0.12 passes
    EXPECT_FALSE(isDirty({1, 0.75, 0.75}));    // s of exactly 0.25 passes
    EXPECT_FALSE(isDirty({0.72, 0.384, 0}));   // h 32 inside the band, v 0.72 passes
}

TEST(TrailerGlowPick, PickTable) {
    EXPECT_EQ(pick({}), std::nullopt);
    EXPECT_EQ(pick(times(10, {1, 0, 0})), (RGB{1, 0, 0}));
    EXPECT_EQ(pick(times(10, {0.5, 0.5, 0.5})), std::nullopt);
    // Near grey: a faint tint is still too grey.
    EXPECT_EQ(pick(times(10, {0.6, 0.55, 0.5})), std::nullopt);
    const auto mean = pick({{0.9, 0.1, 0.1}, {0.95, 0.05, 0.1}});
    ASSERT_TRUE(mean);
    expectNear(*mean, {0.925, 0.075, 0.1});
}

TEST(TrailerGlowPick, AVividMinorityBeatsADullMajority) {
    QList<RGB> samples = times(60, {0.5, 0.4, 0.4});  // dull pink, s 0.2... not chosen
    samples += times(30, {0.1, 0.2, 0.9});            // mostly blue
    samples += times(10, {0.9, 0.9, 0.9});
    const auto chosen = pick(samples);
    ASSERT_TRUE(chosen);
    expectNear(*chosen, {0.1, 0.2, 0.9});
}

TEST(TrailerGlowPick, OnlyTheFirstFiveBinsWithEnoughShareCount) {
    // Eight samples of 100 in a bin (share 0.08) count; seven do not.
    QList<RGB> eight = times(92, {0.5, 0.5, 0.5});
    eight += times(8, {0, 0, 1});
    expectNear(*pick(eight), {0, 0, 1});
    QList<RGB> seven = times(93, {0.5, 0.5, 0.5});
    seven += times(7, {0, 0, 1});
    EXPECT_EQ(pick(seven), std::nullopt);

    // Five grey bins outrank a vivid sixth: the largest grey wins and is dirty.
    QList<RGB> samples = times(30, {0.05, 0.05, 0.05});
    samples += times(20, {0.2, 0.2, 0.2});
    samples += times(15, {0.35, 0.35, 0.35});
    samples += times(12, {0.55, 0.55, 0.55});
    samples += times(11, {0.7, 0.7, 0.7});
    samples += times(9, {1, 0, 0});
    samples += times(3, {0.95, 0.95, 0.95});
    EXPECT_EQ(pick(samples), std::nullopt);
}

TEST(TrailerGlowPick, ADirtyChoiceIsNoneEvenWhenAnotherWouldPass) {
    QList<RGB> samples = times(50, {0.55, 0.45, 0.05});  // olive, most saturated
    samples += times(50, {0.2, 0.4, 0.8});
    EXPECT_EQ(pick(samples), std::nullopt);
}

TEST(TrailerGlowPick, OutsideSamplesAreSkippedOrClamped) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QList<RGB> samples = times(10, {1, 0, 0});
    samples += times(10, {nan, 0, 0});
    samples += times(10, {inf, -inf, 0});
    expectNear(*pick(samples), {1, 0, 0});
    EXPECT_EQ(pick(times(3, {nan, nan, nan})), std::nullopt);
    // Far outside 0...1 but finite: the end bins, no overflow.
    EXPECT_TRUE(pick(times(4, {1e300, -1e300, 0})).has_value());
}
