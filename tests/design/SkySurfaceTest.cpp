/*
 * Tests the numbers behind the live sky: a state, a mode and a theme give a surface, a surface
 * flattens into a vector that can be animated, and a surface, animated or not, yields the list of
 * layers to build with their strengths. The vector and colour helpers come first, then the cycle
 * of states and the backdrop's rules for timing and pausing. The remaining tests follow the
 * surface from its fixed values through interpolation to its layers. There an absent strength
 * means that a layer is not built, while a strength of zero means that it is built but not seen.
 */
#include "sky/SkySurface.h"

#include "TestSupport.h"

using namespace quelt;
using namespace quelt::design;

TEST(SkyVector, Arithmetic) {
    const SkyVector a{{1, 2}};
    const SkyVector b{{10}};
    // The shorter vector counts as filled up with zeros, on either side of the operator: {1, 2} +
    // {10} is {11, 2}, and {10} - {1, 2} is {9, -2}.
    EXPECT_EQ(a + b, (SkyVector{{11, 2}}));
    EXPECT_EQ(b + a, (SkyVector{{11, 2}}));
    EXPECT_EQ(a - b, (SkyVector{{-9, 2}}));
    EXPECT_EQ(b - a, (SkyVector{{9, -2}}));
    SkyVector scaled{{1, -2, 3}};
    scaled *= 2;
    EXPECT_EQ(scaled, (SkyVector{{2, -4, 6}}));
    // 4 + 16 + 36 = 56.
    EXPECT_DOUBLE_EQ(scaled.magnitudeSquared(), 56);
    EXPECT_EQ(SkyVector::zero().magnitudeSquared(), 0);
    // Seventeen values plus the empty vector are the same seventeen.
    const SkyVector night =
        SkySurface::of(SkyState::night, SkyMode::full, false, SkyTheme::dark).animatableData();
    ASSERT_EQ(night.values.size(), 17);
    // The zero is an empty vector, since it can't know the length it will meet. It only works as a
    // neutral start for sums because of the filling up tested above.
    EXPECT_EQ(night + SkyVector::zero(), night);
    EXPECT_EQ(SkyVector::zero() + night, night);
}

TEST(SkyRGBA, FromASlice) {
    const double four[] = {0.1, 0.2, 0.3, 0.4};
    const double two[] = {0.1, 0.2};
    EXPECT_EQ(SkyRGBA::fromSlice(four), (SkyRGBA{0.1, 0.2, 0.3, 0.4}));
    // Missing colour parts become 0 but a missing alpha becomes 1, so a short or empty slice gives
    // an opaque colour and not an invisible one.
    EXPECT_EQ(SkyRGBA::fromSlice(two), (SkyRGBA{0.1, 0.2, 0, 1}));
    EXPECT_EQ(SkyRGBA::fromSlice({}), (SkyRGBA{0, 0, 0, 1}));
}

TEST(SkyState, NextCyclesThroughAllFive) {
    EXPECT_EQ(SkyStates::next(SkyState::night), SkyState::dawn);
    EXPECT_EQ(SkyStates::next(SkyState::dawn), SkyState::day);
    EXPECT_EQ(SkyStates::next(SkyState::day), SkyState::overcast);
    EXPECT_EQ(SkyStates::next(SkyState::overcast), SkyState::aurora);
    EXPECT_EQ(SkyStates::next(SkyState::aurora), SkyState::night);
    for (const SkyState start :
         {SkyState::night, SkyState::dawn, SkyState::day, SkyState::overcast, SkyState::aurora}) {
        // Going five steps from any state must end where it began; a state left out of the cycle
        // would fail here.
        SkyState s = start;
        for (int i = 0; i < 5; ++i) s = SkyStates::next(s);
        EXPECT_EQ(s, start);
    }
}

TEST(SkyBackdrop, Durations) {
    const SkyState all[] = {SkyState::night, SkyState::dawn, SkyState::day, SkyState::overcast,
                            SkyState::aurora};
    // All 25 ordered pairs, including a state to itself. Only dawn to day takes 1.2; the way back,
    // day to dawn, takes 0.8 like the others.
    for (const SkyState from : all)
        for (const SkyState to : all)
            EXPECT_EQ(SkyBackdrop::duration(from, to),
                      from == SkyState::dawn && to == SkyState::day ? 1.2 : 0.8)
                << rawValue(from).toStdString() << " → " << rawValue(to).toStdString();
}

TEST(SkyBackdrop, PausedWhenAnyConditionHolds) {
    // Sixteen values of four bits cover each combination. The first two flags pause when set, the
    // last two when clear, so the sky moves for just one value: 12, on screen and active with the
    // others off.
    for (int bits = 0; bits < 16; ++bits) {
        const bool reduce = bits & 1, still = bits & 2, onScreen = bits & 4, active = bits & 8;
        EXPECT_EQ(SkyBackdrop::paused(reduce, still, onScreen, active),
                  reduce || still || !onScreen || !active)
            << bits;
    }
}

TEST(SkySurface, StrengthsOfTheFiveStates) {
    struct Case {
        SkyState state;
        double clouds, stars, glow, gray, aurora;
    };
    const Case cases[] = {
        {SkyState::night, 0, 1, 0, 0, 0},  {SkyState::dawn, 0.92, 0, 1, 0, 0},
        {SkyState::day, 1, 0, 0, 0, 0},    {SkyState::overcast, 0.9, 0, 0, 1, 0},
        {SkyState::aurora, 0, 1, 0, 0, 1},
    };
    for (const auto& c : cases) {
        // The strengths must not depend on the theme; only the gradient's colours are looked up
        // per theme.
        for (const SkyTheme theme : {SkyTheme::light, SkyTheme::dark}) {
            const SkySurface s = SkySurface::of(c.state, SkyMode::full, false, theme);
            EXPECT_EQ((std::array{s.clouds, s.stars, s.glow, s.gray, s.aurora}),
                      (std::array{c.clouds, c.stars, c.glow, c.gray, c.aurora}))
                << rawValue(c.state).toStdString();
            const auto g = SkyStates::gradient(c.state, theme);
            // The first and last gradient colours become the top and bottom, and their alpha is
            // set to 1 whatever the gradient holds.
            EXPECT_EQ(s.top, (SkyRGBA{g.colors[0].red, g.colors[0].green, g.colors[0].blue, 1}));
            EXPECT_EQ(s.bottom, (SkyRGBA{g.colors[2].red, g.colors[2].green, g.colors[2].blue, 1}));
        }
    }
}

TEST(SkySurface, AnimatableDataRoundTripsAndShortWritesAreIgnored) {
    SkySurface s = SkySurface::of(SkyState::dawn, SkyMode::calm, false, SkyTheme::dark);
    const SkySurface before = s;
    SkyVector sixteen =
        SkySurface::of(SkyState::day, SkyMode::calm, false, SkyTheme::dark).animatableData();
    // One value short of the 17 needed. The write has to be dropped as a whole; taking over the
    // first 16 would leave a surface mixed from two states.
    sixteen.values.removeLast();
    s.setAnimatableData(sixteen);
    EXPECT_EQ(s, before);
    // Both surfaces are calm, so only what the state decides differs. Equality after the write
    // proves that the vector carries all of that.
    s.setAnimatableData(
        SkySurface::of(SkyState::day, SkyMode::calm, false, SkyTheme::dark).animatableData());
    EXPECT_EQ(s, SkySurface::of(SkyState::day, SkyMode::calm, false, SkyTheme::dark));
}

TEST(SkySurface, NightToDawnMidpoint) {
    const SkySurface night = SkySurface::of(SkyState::night, SkyMode::full, false, SkyTheme::dark);
    const SkySurface dawn = SkySurface::of(SkyState::dawn, SkyMode::full, false, SkyTheme::dark);
    SkySurface mid = night;
    // Interpolation runs on the flat vectors and the result is written back into a copy of the
    // night, which is how a transition gets its steps in between.
    mid.setAnimatableData(night.animatableData().interpolated(dawn.animatableData(), 0.5));
    const auto layers = mid.layers();
    // These layers are dereferenced without a check. That holds because halfway both skies are
    // partly present: the night fades from 1, the glow rises to 1, and the clouds reach 0.92 / 2 =
    // 0.46.
    EXPECT_DOUBLE_EQ(*layers.night, 0.5);
    EXPECT_DOUBLE_EQ(*layers.dawnGlow, 0.5);
    EXPECT_DOUBLE_EQ(*layers.clouds, 0.46);
    EXPECT_DOUBLE_EQ(layers.cloudWarm, 0.5);
    EXPECT_DOUBLE_EQ(mid.top.r, (night.top.r + dawn.top.r) / 2);
    EXPECT_DOUBLE_EQ(mid.mid.g, (night.mid.g + dawn.mid.g) / 2);
    EXPECT_DOUBLE_EQ(mid.bottom.b, (night.bottom.b + dawn.bottom.b) / 2);
}

namespace {

// Strengths are products of doubles (1 - 0.55 is not the double 0.45), so
// they are compared to 1e-12; which layers are built must match exactly.
void expectLayers(const SkySurface::Layers& got, const SkySurface::Layers& want,
                  const std::string& name) {
    // The assertion leaves only this lambda, so a missing layer doesn't keep the others from being
    // compared. It also guards the dereferencing below: past it, both are present or both absent.
    // Plain doubles such as cloudWarm convert to an optional that is present.
    const auto strength = [&](const char* what, std::optional<double> a, std::optional<double> b) {
        ASSERT_EQ(a.has_value(), b.has_value()) << name << " " << what;
        if (a) {
            EXPECT_NEAR(*a, *b, 1e-12) << name << " " << what;
        }
    };
    strength("dawnGlow", got.dawnGlow, want.dawnGlow);
    strength("night", got.night, want.night);
    strength("moonlight", got.moonlight, want.moonlight);
    strength("aurora", got.aurora, want.aurora);
    strength("sunBloom", got.sunBloom, want.sunBloom);
    strength("clouds", got.clouds, want.clouds);
    strength("cloudWarm", got.cloudWarm, want.cloudWarm);
    strength("cloudGray", got.cloudGray, want.cloudGray);
    strength("duskWash", got.duskWash, want.duskWash);
    EXPECT_EQ(got.navyFromCentre, want.navyFromCentre) << name;
    EXPECT_EQ(got.navyShade, want.navyShade) << name;
}

}  // namespace

TEST(SkySurface, LayersByStateAndMode) {
    struct Case {
        SkyState state;
        SkyMode mode;
        SkySurface::Layers layers;
    };
    using L = SkySurface::Layers;
    // The values stand in the order in which expectLayers() compares them, with the two flags
    // last. In these rows the ambient mode has the dusk wash and the navy from the centre, the
    // full mode has the navy shade, and the calm mode has none of them. The dusk wash is 0.0 and
    // not absent for the ambient night and aurora: it is built but unseen, as is the sun bloom at
    // the ambient dawn.
    const Case cases[] = {
        {SkyState::night, SkyMode::full,
         L{std::nullopt, 1.0, 1, std::nullopt, std::nullopt, std::nullopt, 0, 0, std::nullopt,
           false, true}},
        {SkyState::night, SkyMode::ambient,
         L{std::nullopt, 1.0, 1, std::nullopt, std::nullopt, std::nullopt, 0, 0, 0.0, true, false}},
        {SkyState::dawn, SkyMode::calm,
         L{1.0, std::nullopt, 1, std::nullopt, std::nullopt, 0.92, 1, 0, std::nullopt, false,
           false}},
        // The sun bloom is built in the ambient day, dimmed away at dawn and
        // under overcast.
        {SkyState::day, SkyMode::ambient,
         L{std::nullopt, std::nullopt, 1, std::nullopt, 1.0, 1.0, 0, 0, 0.16, true, false}},
        {SkyState::dawn, SkyMode::ambient,
         L{1.0, std::nullopt, 1, std::nullopt, 0.0, 0.92, 1, 0, 0.16, true, false}},
        {SkyState::overcast, SkyMode::full,
         L{std::nullopt, std::nullopt, 1, std::nullopt, std::nullopt, 0.9, 0, 1, std::nullopt,
           false, true}},
        // The aurora's moonlight is 0.45; ambient softens the curtains to 0.8.
        {SkyState::aurora, SkyMode::full,
         L{std::nullopt, 1.0, 0.45, 1.0, std::nullopt, std::nullopt, 0, 0, std::nullopt, false,
           true}},
        {SkyState::aurora, SkyMode::ambient,
         L{std::nullopt, 1.0, 0.45, 0.8, std::nullopt, std::nullopt, 0, 0, 0.0, true, false}},
    };
    for (const auto& c : cases)
        expectLayers(SkySurface::of(c.state, c.mode, false, SkyTheme::dark).layers(), c.layers,
                     rawValue(c.state).toStdString() + " " + rawValue(c.mode).toStdString());
}

TEST(SkySurface, WeakLayersAreNotBuiltAndShortStopsFallBack) {
    SkySurface s = SkySurface::of(SkyState::night, SkyMode::full, false, SkyTheme::dark);
    // A layer is built only above 0.004: the stars, exactly on the limit, are dropped, and the
    // clouds at 0.0041 stay.
    s.stars = 0.004;
    s.clouds = 0.0041;
    EXPECT_FALSE(s.layers().night);
    EXPECT_TRUE(s.layers().clouds);
    // Without stops the defaults 0, 0.62 and 1 apply, so reading a stop never reaches past the end
    // of the list.
    s.stops = {};
    EXPECT_EQ((std::array{s.topStop(), s.midStop(), s.bottomStop()}), (std::array{0.0, 0.62, 1.0}));
    s.stops = {0.1};
    // With a single stop the top takes the first entry and the bottom the last, both 0.1; the
    // middle needs a second entry and falls back to 0.62.
    EXPECT_EQ((std::array{s.topStop(), s.midStop(), s.bottomStop()}), (std::array{0.1, 0.62, 0.1}));
}
