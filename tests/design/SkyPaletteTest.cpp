/*
 * Pins the design's colour tokens and sky gradients to literal values, so that a change to a
 * colour, an opacity, a name or the order of fields fails here. One table drives the check of the
 * light and dark palettes, and the note palette is then checked against the light one. The
 * remaining tests cover lookup by name, choice by theme or scheme, the raw strings of the enums,
 * and how a gradient's colours and stops become a linear gradient. The tests share only constant
 * data and can run in any order.
 */
#include "TestSupport.h"

#include "tokens/SkyPalette.h"
#include "tokens/SkyState.h"

using namespace quelt::design;

namespace {

// One token: its name, then a packed 0xRRGGBB colour and a separate opacity from 0 to 1 for each
// theme.
struct Row {
    const char* name;
    std::uint32_t light;
    double lightOpacity;
    std::uint32_t dark;
    double darkOpacity;
};

// The token table, field by field in its order.
const Row kRows[] = {
    {"sky1", 0x7AB4EE, 1, 0x182B52, 1},        {"sky2", 0x4F8EDF, 1, 0x0F1D3B, 1},
    {"sky3", 0x3B75C9, 1, 0x0A1530, 1},        {"ground", 0xF3F7FF, 1, 0x0F1D3B, 1},
    {"paper", 0xFFFFFF, 1, 0x1E2A47, 1},       {"paper2", 0xF3F7FF, 1, 0x243252, 1},
    {"ink", 0x1B2233, 1, 0xF1F5FF, 1},         {"ink2", 0x4A5470, 1, 0xB7C2DC, 1},
    {"ink3", 0x8A93A8, 1, 0x7F8BA8, 1},        {"accent", 0x3B75C9, 1, 0x7DB2F2, 1},
    {"accentSoft", 0xE4EEFC, 1, 0x1F3358, 1},  {"sun", 0xF7C948, 1, 0xF7C948, 1},
    {"sun2", 0xE0AF2C, 1, 0xE0AF2C, 1},        {"onSun", 0x1B2233, 1, 0x1B2233, 1},
    {"note", 0xFFF4C2, 1, 0xFFF4C2, 1},        {"note2", 0xF3E39A, 1, 0xF3E39A, 1},
    {"noteInk", 0x1B2233, 1, 0x1B2233, 1},     {"noteMuted", 0x5A5230, 1, 0x5A5230, 1},
    {"noteWarn", 0x9A3A18, 1, 0x9A3A18, 1},    {"ok", 0x3FA35B, 1, 0x3FA35B, 1},
    {"okSoft", 0xE3F3E6, 1, 0x1C2F24, 1},      {"warn", 0xF25F3A, 1, 0xF25F3A, 1},
    {"warn2", 0xB8431F, 1, 0xFF9A7A, 1},       {"warnSoft", 0xFFE9E2, 1, 0x3A2420, 1},
    {"line", 0x1B2233, 0.14, 0xFFFFFF, 0.12},  {"noteLine", 0x1B2233, 0.18, 0x1B2233, 0.18},
    {"scrim", 0x0A1020, 0.60, 0x0A1020, 0.60}, {"onSkyShadow", 0x0F285A, 0.40, 0x000000, 0.45},
    {"kindAnime", 0xCF8B6D, 1, 0xCF8B6D, 1},   {"kindShow", 0x8497A8, 1, 0x8497A8, 1},
    {"kindGame", 0x909E7C, 1, 0x909E7C, 1},    {"kindMovie", 0x8FB0E0, 1, 0x8FB0E0, 1},
};

}  // namespace

// Names, light values and dark values are all read by the same index, so reordering fields in one
// place alone fails. A new token needs its row in kRows at the matching position and the count 32
// raised here; the size checks stop the test before the loop could index past a shorter list.
TEST(SkyPalette, LightAndDarkMatchTheTokenTableInFieldOrder) {
    ASSERT_EQ(SkyPalette::names().size(), 32);
    const auto light = SkyPalette::light().values();
    const auto dark = SkyPalette::dark().values();
    ASSERT_EQ(light.size(), 32);
    ASSERT_EQ(dark.size(), 32);
    for (int i = 0; i < 32; ++i) {
        SCOPED_TRACE(kRows[i].name);
        EXPECT_EQ(SkyPalette::names()[i], QString::fromLatin1(kRows[i].name));
        EXPECT_EQ(light[i], SkyColor::hex(kRows[i].light, kRows[i].lightOpacity));
        EXPECT_EQ(dark[i], SkyColor::hex(kRows[i].dark, kRows[i].darkOpacity));
    }
}

// Exact equality holds because both sides make the same division: 0xE4 is 228, so red is 228 /
// 255.0, about 0.894. Converting to QColor must give back the same 8-bit channels.
TEST(SkyPalette, ChannelsAreExactFractionsOf255) {
    const SkyColor accentSoft = SkyPalette::light().accentSoft;
    EXPECT_EQ(accentSoft.red, 0xE4 / 255.0);
    EXPECT_EQ(accentSoft.green, 0xEE / 255.0);
    EXPECT_EQ(accentSoft.blue, 0xFC / 255.0);
    EXPECT_EQ(accentSoft.opacity, 1.0);
    EXPECT_EQ(accentSoft.toQColor(), QColor(0xE4, 0xEE, 0xFC));
}

TEST(SkyPalette, NoteReplacesNineLightFieldsAndKeepsTheRest) {
    const SkyPalette& light = SkyPalette::light();
    const SkyPalette& note = SkyPalette::notePalette();
    // Maps a note field to the light field it takes its colour from. A name missing here stands
    // for itself: ink3 is expected to equal light's noteMuted, while sun stays light's sun.
    const QMap<QString, QString> replaced{
        {"ground", "note"},   {"paper", "note"},     {"paper2", "note2"},
        {"ink", "noteInk"},   {"ink2", "noteMuted"}, {"ink3", "noteMuted"},
        {"warn", "noteWarn"}, {"warn2", "noteWarn"}, {"line", "noteLine"}};
    for (const QString& name : SkyPalette::names()) {
        SCOPED_TRACE(name.toStdString());
        const QString source = replaced.value(name, name);
        EXPECT_EQ(note.color(name), light.color(source));
    }
    // The loop only compares two palettes with each other; this ties the result to a literal. The
    // opacity is noteLine's 0.18, not the 0.14 of light's own line.
    EXPECT_EQ(note.line, SkyColor::hex(0x1B2233, 0.18));
}

TEST(SkyPalette, ColorNamedIsExactAndCaseSensitive) {
    EXPECT_EQ(SkyPalette::light().color(u"accentSoft"), SkyColor::hex(0xE4EEFC));
    EXPECT_EQ(SkyPalette::dark().color(u"accentSoft"), SkyColor::hex(0x1F3358));
    EXPECT_EQ(SkyPalette::notePalette().color(u"ink2"), SkyColor::hex(0x5A5230));
    EXPECT_EQ(SkyPalette::light().color(u"kindMovie"), SkyColor::hex(0x8FB0E0));
    // Wrong case, an empty name and a trailing space each give an empty optional, not a nearest
    // match or a default colour.
    for (const auto* name : {u"AccentSoft", u"", u"accentsoft", u"accentSoft "})
        EXPECT_FALSE(SkyPalette::light().color(name).has_value())
            << QStringView(name).toString().toStdString();
}

TEST(SkyPalette, IsNoteOnlyForTheNotePalette) {
    EXPECT_TRUE(SkyPalette::notePalette().isNote());
    EXPECT_FALSE(SkyPalette::light().isNote());
    EXPECT_FALSE(SkyPalette::dark().isNote());
    // The changed field is not among the nine replaced ones, so isNote has to notice a difference
    // there too. The copy leaves the shared palette untouched.
    SkyPalette copy = SkyPalette::notePalette();
    copy.kindGame = SkyColor::hex(0x000000);
    EXPECT_FALSE(copy.isNote());
}

// Warn is shared but warn2 is not: it is 0xB8431F in light and 0xFF9A7A in dark.
TEST(SkyPalette, SunNoteAndKindColoursAreSharedByBothThemes) {
    for (const char* name :
         {"sun", "sun2", "onSun", "note", "note2", "noteInk", "noteMuted", "noteWarn", "ok", "warn",
          "noteLine", "scrim", "kindAnime", "kindShow", "kindGame", "kindMovie"})
        EXPECT_EQ(SkyPalette::light().color(QString::fromLatin1(name)),
                  SkyPalette::dark().color(QString::fromLatin1(name)))
            << name;
}

// Addresses are compared, not colours: of() must hand out the shared palette itself, and an equal
// copy would fail.
TEST(SkyPalette, ChosenByThemeAndScheme) {
    EXPECT_EQ(&SkyPalette::of(SkyTheme::dark), &SkyPalette::dark());
    EXPECT_EQ(&SkyPalette::of(SkyTheme::light), &SkyPalette::light());
    EXPECT_EQ(&SkyPalette::of(SkyColorScheme::dark), &SkyPalette::dark());
    EXPECT_EQ(&SkyPalette::of(SkyColorScheme::light), &SkyPalette::light());
    EXPECT_EQ(skyTheme(SkyColorScheme::dark), SkyTheme::dark);
    EXPECT_EQ(skyTheme(SkyColorScheme::light), SkyTheme::light);
}

TEST(SkyTheme, RawValuesAreExact) {
    EXPECT_EQ(rawValue(SkyTheme::light), "light");
    EXPECT_EQ(fromRawValue<SkyTheme>(u"dark"), SkyTheme::dark);
    EXPECT_FALSE(fromRawValue<SkyTheme>(u"").has_value());
    EXPECT_FALSE(fromRawValue<SkyTheme>(u"Dark").has_value());
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(allCases<SkyTheme>(), (std::array{SkyTheme::light, SkyTheme::dark}));
}

TEST(SkyState, GradientsMatchTheTableInBothThemes) {
    struct Case {
        SkyState state;
        const char* raw;
        std::uint32_t top, middle, bottom;
        double clouds;
        bool stars;
    };
    // Rows follow the declaration order that allCases returns, since the loop matches them by
    // index.
    const Case cases[] = {
        {SkyState::night, "night", 0x060B22, 0x0E1B4A, 0x26377A, 0.0, true},
        {SkyState::dawn, "dawn", 0x141C47, 0x4A3D8C, 0xC9748F, 0.92, false},
        {SkyState::day, "day", 0x1A4FBF, 0x3A85EB, 0x86BDF7, 1.0, false},
        {SkyState::overcast, "overcast", 0x3C4A63, 0x55657F, 0x73839D, 0.9, false},
        {SkyState::aurora, "aurora", 0x050A1D, 0x0A1B3D, 0x16395C, 0.0, true}};
    ASSERT_EQ(allCases<SkyState>().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(allCases<SkyState>()[i], c.state);
        EXPECT_EQ(rawValue(c.state), QString::fromLatin1(c.raw));
        EXPECT_EQ(fromRawValue<SkyState>(QString::fromLatin1(c.raw)), c.state);
        const SkyGradient expected{
            {SkyColor::hex(c.top), SkyColor::hex(c.middle), SkyColor::hex(c.bottom)},
            {0.0, 0.62, 1.0},
            c.clouds,
            c.stars};
        // Both themes are held to the same expected gradient: the sky depends on the state alone.
        EXPECT_EQ(SkyStates::gradient(c.state, SkyTheme::light), expected);
        EXPECT_EQ(SkyStates::gradient(c.state, SkyTheme::dark), expected);
    }
    EXPECT_FALSE(fromRawValue<SkyState>(u"Night").has_value());
    EXPECT_EQ(SkyStates::stops(), (QList<double>{0.0, 0.62, 1.0}));
}

// Pairing ends with the shorter list, whichever it is: three colours with two stops give two
// pairs, the blue being dropped, and one colour with three stops gives one. The line runs from top
// centre to bottom centre in unit coordinates.
TEST(SkyGradient, LinearGradientPairsWhileBothListsLast) {
    const SkyGradient uneven{
        {SkyColor::hex(0xFF0000), SkyColor::hex(0x00FF00), SkyColor::hex(0x0000FF)},
        {0.0, 0.5},
        0,
        false};
    const auto linear = uneven.linearGradient();
    ASSERT_EQ(linear.stops.size(), 2);
    EXPECT_EQ(linear.stops[1].first, 0.5);
    EXPECT_EQ(linear.stops[1].second, QColor(0, 255, 0));
    EXPECT_EQ(linear.start, QPointF(0.5, 0));
    EXPECT_EQ(linear.end, QPointF(0.5, 1));
    const SkyGradient fewerColors{{SkyColor::hex(0xFF0000)}, {0.0, 0.3, 1.0}, 0, false};
    EXPECT_EQ(fewerColors.linearGradient().stops.size(), 1);
}
