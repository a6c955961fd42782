/*
 * Pins the design tokens to literal numbers, so that changing a token in the tokens headers fails
 * here until the expected value is changed with it. The C++ tests compare fonts, shadows, radii,
 * spaces, motions and sizes directly, mostly as whole structs, so one differing field fails the
 * comparison. The palette test feeds altered copies to the validator to show that it can fail. The
 * last test reads the tokens again through QML, where durations are in milliseconds, so a duration
 * changed in C++ has to be changed in two places here.
 */
#include "TestSupport.h"

#include "QmlTestSupport.h"
#include "tokens/SkyFont.h"
#include "tokens/SkyMotion.h"
#include "tokens/SkyRadius.h"
#include "tokens/SkyShadowSet.h"
#include "tokens/SkySizes.h"
#include "tokens/SkySpace.h"
#include "tokens/SkyTokens.h"

using namespace quelt::design;

// Holds a row for each font with a fixed size; the numeric font has none and is checked after the
// loop. A font added to the enum needs its row here by hand, because the count check compares the
// enum with a constant and not with this table.
TEST(SkyFont, SpecsMatchTheTokenTable) {
    struct Row {
        SkyFont font;
        const char* raw;
        const char* family;
        int weight;
        // Tracking is given in em, a fraction of the font size, and not in points: -0.02 at size
        // 44 comes out as -0.88.
        double size, lineHeight, trackingEm;
        bool upper;
        const char* postScript;
    };
    const Row rows[] = {
        {SkyFont::display, "display", "Rubik", 800, 44, 46, -0.02, false, "Rubik-ExtraBold"},
        {SkyFont::titleXL, "titleXL", "Rubik", 800, 34, 38, -0.01, false, "Rubik-ExtraBold"},
        {SkyFont::titleL, "titleL", "Rubik", 800, 26, 30, -0.01, false, "Rubik-ExtraBold"},
        {SkyFont::titleM, "titleM", "Nunito", 800, 20, 25, 0, false, "Nunito-ExtraBold"},
        {SkyFont::body, "body", "Nunito", 600, 16, 23, 0, false, "Nunito-SemiBold"},
        {SkyFont::bodyStrong, "bodyStrong", "Nunito", 800, 16, 22, 0, false, "Nunito-ExtraBold"},
        {SkyFont::secondary, "secondary", "Nunito", 600, 14, 20, 0, false, "Nunito-SemiBold"},
        {SkyFont::caption, "caption", "Nunito", 700, 12.5, 17, 0, false, "Nunito-Bold"},
        {SkyFont::eyebrow, "eyebrow", "Nunito", 800, 11, 14, 0.1, true, "Nunito-ExtraBold"},
        {SkyFont::button, "button", "Nunito", 800, 17, 20, 0, false, "Nunito-ExtraBold"},
        {SkyFont::hand, "hand", "Caveat", 700, 22, 26, 0, false, "Caveat-Bold"},
        {SkyFont::mono, "mono", "JetBrains Mono", 500, 13, 18, 0, false, "JetBrainsMono-Medium"},
    };
    // Ties the enum to the declared count, so neither can grow without the other.
    ASSERT_EQ(int(allCases<SkyFont>().size()), SkyTokens::fontTokenCount);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(rawValue(row.font), QString::fromLatin1(row.raw));
        // Together with the line above this proves the round trip: the name of a font leads back
        // to the same font.
        EXPECT_EQ(fromRawValue<SkyFont>(QString::fromLatin1(row.raw)), row.font);
        EXPECT_EQ(spec(row.font), (SkyFontSpec{QString::fromLatin1(row.family), row.weight,
                                               row.size, row.lineHeight, row.trackingEm, row.upper,
                                               false, QString::fromLatin1(row.postScript)}));
    }
    // The numeric font fixes family, weight and figures but leaves size and line height empty for
    // its user to supply. Its tracking still has to be a plain 0, with no size to multiply by.
    const SkyFontSpec numeric = spec(SkyFont::numeric);
    EXPECT_FALSE(numeric.size.has_value());
    EXPECT_FALSE(numeric.lineHeight.has_value());
    EXPECT_TRUE(numeric.hasTabularFigures);
    EXPECT_EQ(numeric.weight, 700);
    EXPECT_EQ(numeric.postScriptName, "Rubik-Bold");
    EXPECT_EQ(numeric.tracking(), 0);
}

// Lookup by name is exact in case and spelling. An unknown name gives an empty optional and no
// fallback font, so callers have to handle the miss.
TEST(SkyFont, RawValuesAreExact) {
    EXPECT_EQ(fromRawValue<SkyFont>(u"titleXL"), SkyFont::titleXL);
    EXPECT_FALSE(fromRawValue<SkyFont>(u"TitleXL").has_value());
    EXPECT_FALSE(fromRawValue<SkyFont>(u"title-xl").has_value());
}

// Size times em: 44 * -0.02 = -0.88 for display and 11 * 0.1 = 1.1 for eyebrow. Those products are
// rounded doubles, hence the tolerant comparison; body has 0 em and gives exactly 0.
TEST(SkyFont, TrackingIsSizeTimesEm) {
    EXPECT_DOUBLE_EQ(spec(SkyFont::display).tracking(), -0.88);
    EXPECT_DOUBLE_EQ(spec(SkyFont::eyebrow).tracking(), 1.1);
    EXPECT_EQ(spec(SkyFont::body).tracking(), 0);
}

TEST(SkyShadowSet, TablesAndRadius) {
    const SkyShadowSet& light = SkyShadowSet::light();
    const SkyShadowSet& dark = SkyShadowSet::dark();
    EXPECT_EQ(light.sm, (SkyShadow{2, 10, SkyColor::hex(0x0F285A, 0.10)}));
    EXPECT_EQ(light.lg, (SkyShadow{8, 24, SkyColor::hex(0x0F285A, 0.16)}));
    EXPECT_EQ(light.sun, (SkyShadow{6, 16, SkyColor::hex(0xE0AF2C, 0.32)}));
    EXPECT_EQ(light.onSky, (SkyShadow{1, 3, SkyColor::hex(0x0F285A, 0.40)}));
    EXPECT_EQ(dark.sm, (SkyShadow{2, 10, SkyColor::black(0.30)}));
    EXPECT_EQ(dark.lg, (SkyShadow{8, 24, SkyColor::black(0.40)}));
    EXPECT_EQ(dark.sun, (SkyShadow{6, 16, SkyColor::hex(0xE0AF2C, 0.24)}));
    EXPECT_EQ(dark.onSky, (SkyShadow{1, 3, SkyColor::black(0.45)}));
    // The radius is half of the shadow's second number: 24 gives 12 here, and 3 gives 1.5 below.
    EXPECT_EQ(dark.lg.radius(), 12);
    EXPECT_EQ(light.onSky.radius(), 1.5);
    // Addresses are compared, not contents: a theme has to lead to the one shared set and not to
    // an equal copy.
    EXPECT_EQ(&SkyShadowSet::of(SkyTheme::dark), &dark);
    EXPECT_EQ(&SkyShadowSet::of(SkyTheme::light), &light);
}

TEST(SkyShadowSet, OnSkyCarriesTwoShadowsTheSecondFixed) {
    const auto light = SkyShadowSet::onSkyShadows(SkyShadowSet::light());
    const auto dark = SkyShadowSet::onSkyShadows(SkyShadowSet::dark());
    // The first shadow is the set's own onSky token made ready to draw: {1, 3} becomes radius 3 /
    // 2 = 1.5 with offsets 0 and 1.
    EXPECT_EQ(light[0], (SkyShadowSet::Drawn{SkyColor::hex(0x0F285A, 0.40), 1.5, 0, 1}));
    EXPECT_EQ(dark[0], (SkyShadowSet::Drawn{SkyColor::black(0.45), 1.5, 0, 1}));
    // The second shadow does not depend on the set passed in, so both themes give the same one.
    EXPECT_EQ(light[1], dark[1]);
    EXPECT_EQ(light[1], (SkyShadowSet::Drawn{SkyColor{0.02, 0.10, 0.28, 0.55}, 1.2, 0, 0.6}));
}

TEST(SkyTokens, ScalarsAndSizes) {
    EXPECT_EQ(SkyRadius::pill, 999);
    EXPECT_EQ(SkyRadius::card, 22);
    EXPECT_EQ(SkyRadius::sheet, 28);
    EXPECT_EQ(SkyRadius::inset, 14);
    EXPECT_EQ(SkyRadius::posterList, 10);
    EXPECT_EQ(SkyRadius::posterHero, 14);
    EXPECT_EQ(int(SkySpace::all.size()), SkyTokens::spaceStepCount);
    EXPECT_EQ(SkySpace::all, (std::array<double, 7>{4, 8, 12, 16, 20, 24, 32}));
    EXPECT_EQ(SkyMotion::springUI, (SkySpring{0.35, 0.8}));
    EXPECT_EQ(SkyMotion::springKnob, (SkySpring{0.4, 0.62}));
    EXPECT_EQ(SkyMotion::rise, (SkyRise{0.32, 8, 0.04}));
    EXPECT_EQ(SkyMotion::skyNightToDawn, 0.8);
    EXPECT_EQ(SkyMotion::skyToOvercast, 0.8);
    EXPECT_EQ(SkyMotion::cloudNear, (SkyCloudLayer{440, 46, 1.0}));
    EXPECT_EQ(SkyMotion::cloudFar, (SkyCloudLayer{300, 105, 0.4}));
    // The order is width, height, knob, halo, ring and ring stroke, as the QML test below reads
    // the same six numbers by name.
    EXPECT_EQ(SkySizes::sunSwitch, (SkySunSwitchSize{232, 88, 74, 4, 12, 6}));
    EXPECT_DOUBLE_EQ(SkySizes::posterRow.aspectRatio(), 52.0 / 78.0);
    EXPECT_EQ(SkySizes::posterHero, (SkySize{124, 186}));
    EXPECT_EQ(SkySizes::posterDetail, (SkySize{120, 180}));
    EXPECT_EQ(SkySizes::buttonGhost, 46);
    EXPECT_EQ(SkySizes::chip, 36);
    EXPECT_EQ(SkySizes::followButton, 36);
    EXPECT_EQ(SkySizes::hit, 44);
    EXPECT_EQ(SkySizes::skyHeader, 200);
    EXPECT_EQ(SkySizes::skyHeaderCalendar, 140);
    EXPECT_EQ(SkySizes::contentMaxWidth, 560);
    EXPECT_EQ(SkyTokens::source, "design/tokens.json");
    EXPECT_EQ(SkyTokens::skyStateCount, 5);
    EXPECT_EQ(SkyTokens::shadowTokenCount, 4);
}

TEST(SkyTokens, ValidatePassesOnShippedPalettesAndFailsOnABrokenCopy) {
    EXPECT_TRUE(SkyTokens::validate());
    // The copy loses its last colour, which makes dark shorter than light; further down light gets
    // one colour too many. The validator has to refuse a mismatch from either side.
    auto broken = SkyPalette::dark().values();
    broken.removeLast();
    EXPECT_FALSE(SkyTokens::validate(SkyPalette::light().values(), broken));
    auto extra = SkyPalette::light().values();
    extra.append(SkyColor{});
    EXPECT_FALSE(SkyTokens::validate(extra, SkyPalette::dark().values()));
}

// QML reads the tokens through its singletons; they carry every token of the
// tables, in QML's units (milliseconds for durations).
TEST(SkyTokens, QmlSingletonsCarryEveryToken) {
    quelt::test::QmlScene scene;
    // The order of this list is the order of the expected numbers below, so a token added here
    // needs its number at the same position there.
    auto root = scene.create(R"(QtObject {
        property var values: [
            SkyRadius.card, SkyRadius.pill, SkySpace.s4, SkySpace.s32, SkySpace.all.length,
            SkySizes.sunSwitch.w, SkySizes.sunSwitch.h, SkySizes.sunSwitch.knob, SkySizes.sunSwitch.halo,
            SkySizes.sunSwitch.ring, SkySizes.sunSwitch.ringStroke, SkySizes.buttonPrimary, SkySizes.posterRow.height,
            SkySizes.contentMaxWidth, SkyMotion.riseDuration, SkyMotion.riseOffset, SkyMotion.riseStagger,
            SkyMotion.skyDawnToDay, SkyMotion.cloudNear.tile, SkyMotion.cloudNear.duration, SkyMotion.cloudNear.opacity,
            SkyMotion.cloudFar.tile, SkyMotion.cloudFar.duration, SkyMotion.cloudFar.opacity, SkyMotion.shimmer,
            SkyMotion.snackbar,
            SkyRadius.inset, SkyRadius.posterList, SkyRadius.posterHero, SkySizes.buttonGhost, SkySizes.chip,
            SkySizes.followButton, SkySizes.hit, SkySizes.posterDetail.width, SkySizes.posterDetail.height,
            SkySizes.skyHeader, SkySizes.skyHeaderCalendar, SkyMotion.skyNightToDawn, SkyMotion.skyToOvercast ]
    })");
    ASSERT_TRUE(root) << scene.errors.toStdString();
    QList<double> values;
    // A token name unknown to QML reads as undefined and turns into 0. No expected value is 0, so
    // a missing token shows up as a mismatch.
    for (const QVariant& value : root->property("values").toList()) values.append(value.toDouble());
    // Seconds in C++ become milliseconds here: the rise of 0.32 s is 320, its stagger of 0.04 s is
    // 40 and the near cloud's 46 s are 46000. Lengths and opacities keep their numbers.
    const QList<double> expected{22,  999, 4,      32,  7,    232,  88,  74,   4,   12,
                                 6,   54,  78,     560, 320,  8,    40,  1200, 440, 46000,
                                 1.0, 300, 105000, 0.4, 1300, 2000, 14,  10,   14,  46,
                                 36,  36,  44,     120, 180,  200,  140, 800,  800};
    EXPECT_EQ(values, expected);
}
