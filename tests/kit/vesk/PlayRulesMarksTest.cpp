/*
 * Checks the time rules around a playing video, in seconds. PlayRules::marks joins an episode's
 * own marks with found skip intervals; creditsAt takes such marks and a duration and gives the
 * point where the credits start; finished weighs the position against that point. Scrub turns a
 * drag along the bar into a time and slows down as the finger lifts. The tests are tables of
 * independent rows, except for Scrub, whose steps run on one object and depend on their order.
 */
#include "vesk/PlayRules.h"

#include "TestSupport.h"

#include <limits>

using namespace quelt;
using namespace Qt::StringLiterals;

namespace {

// creditsAt gives this when the duration is unknown, so that no position can reach the credits.
constexpr double infinity = std::numeric_limits<double>::infinity();

// A len of 0 says that the length of the video the interval was measured on is unknown; marks then
// neither moves nor drops the interval for a differing length.
PlayParse::Skip skip(const char* type, double start, double stop, double len = 0) {
    return {QString::fromLatin1(type), start, stop, len};
}

}  // namespace

TEST(PlayRulesMarks, FoundIntervalsFitTheVideo) {
    struct Case {
        const char* what;
        // Own marks win: a found interval whose label is already among them is left out. Two found
        // intervals with the same label both stay.
        QList<PlayMark> own;
        QList<PlayParse::Skip> found;
        // With 0 the found intervals are ignored and the own marks come back untouched, not even
        // sorted.
        double duration;
        // Chooses the wording: an opening is "Заставка" in a series and "Опенинг" otherwise, an
        // ending "Титры" or "Эндинг".
        bool series;
        QList<PlayMark> marks;
    };
    const QList<PlayMark> unsorted{{50, 60, u"b"_s}, {10, 20, u"a"_s}};
    // An ending is tied to the end of the video: 1300 to 1390 measured on 1400 moves by 20 to 1320
    // to 1410 when the video lasts 1420. A difference of 3 leaves it in place, one of 100 drops
    // it. Clipping to the video comes before the check for at least 5 s, so 1396 to 1500 in a
    // video of 1400 shrinks to 4 s and is dropped.
    const Case cases[] = {
        {"no duration keeps the own marks unsorted",
         unsorted,
         {skip("op", 0, 90)},
         0,
         false,
         unsorted},
        {"no interval still sorts",
         unsorted,
         {},
         1400,
         false,
         {{10, 20, u"a"_s}, {50, 60, u"b"_s}}},
        {"an ending moves with a longer cut",
         {},
         {skip("ed", 1300, 1390, 1400)},
         1420,
         false,
         {{1320, 1410, u"Эндинг"_s}}},
        {"a small difference does not move it",
         {},
         {skip("ed", 1300, 1390, 1400)},
         1403,
         true,
         {{1300, 1390, u"Титры"_s}}},
        {"a different cut drops it", {}, {skip("ed", 1300, 1390, 1400)}, 1500, false, {}},
        {"an opening is never moved",
         {},
         {skip("op", 100, 190, 1400)},
         1420,
         false,
         {{100, 190, u"Опенинг"_s}}},
        {"a negative start becomes 0",
         {},
         {skip("op", -2, 80)},
         1400,
         true,
         {{0, 80, u"Заставка"_s}}},
        {"shorter than 5 s is dropped", {}, {skip("op", 10, 14)}, 1400, false, {}},
        {"exactly 5 s is kept", {}, {skip("op", 10, 15)}, 1400, false, {{10, 15, u"Опенинг"_s}}},
        {"the stop is cut to the duration",
         {},
         {skip("ed", 1390, 1500)},
         1400,
         false,
         {{1390, 1400, u"Эндинг"_s}}},
        {"cut below 5 s is dropped", {}, {skip("ed", 1396, 1500)}, 1400, false, {}},
        {"an unknown kind is a recap",
         {},
         {skip("recap", 0, 60), skip("", 70, 80)},
         1400,
         true,
         {{0, 60, u"Ранее в сериале"_s}, {70, 80, u"Ранее в сериале"_s}}},
        {"own label already there",
         {{5, 80, u"Опенинг"_s}},
         {skip("op", 0, 90), skip("ed", 1300, 1390)},
         1400,
         false,
         {{5, 80, u"Опенинг"_s}, {1300, 1390, u"Эндинг"_s}}},
        {"two found openings without an own one",
         {},
         {skip("op", 30, 90), skip("op", 0, 60)},
         1400,
         false,
         {{0, 60, u"Опенинг"_s}, {30, 90, u"Опенинг"_s}}},
        {"a length of 0 is never shifted nor dropped",
         {},
         {skip("ed", 100, 200, 0)},
         5000,
         false,
         {{100, 200, u"Эндинг"_s}}},
        {"a moved ending is clipped at 0 and then too short",
         {},
         {skip("ed", 10, 80, 1480)},
         1400,
         false,
         {}},
        {"a moved ending starting below 0 starts at 0",
         {},
         {skip("ed", 10, 100, 1420)},
         1400,
         false,
         {{0, 80, u"Эндинг"_s}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlayRules::marks(c.own, c.found, c.duration, c.series), c.marks) << c.what;
}

TEST(PlayRulesMarks, SortKeepsTheOrderOfEqualStarts) {
    // Three marks start at 10. The sort must be stable, or the own marks could change places with
    // each other or with the found one.
    const auto marks =
        PlayRules::marks({{10, 20, u"x"_s}, {10, 30, u"y"_s}}, {skip("op", 10, 40)}, 100, false);
    EXPECT_EQ(marks, (QList<PlayMark>{{10, 20, u"x"_s}, {10, 30, u"y"_s}, {10, 40, u"Опенинг"_s}}));
}

TEST(PlayRulesMarks, CreditsPoint) {
    struct Case {
        QList<PlayMark> marks;
        double duration;
        const char* kind;
        double credits;
    };
    const QList<PlayMark> ending{{1300, 1390, u"Эндинг"_s}};
    // An ending mark counts from its start if little follows it: 1390 of 1400 gives 1300. If 40 s
    // or more follow, the point is 15 s before the end, so 1440 gives 1425. Without such a mark a
    // show of 1440 gets its last 45 s and an anime its last 90, but an anime of 300 just its last
    // 25.
    const Case cases[] = {
        {ending, 1440, "show", 1425},
        {ending, 1400, "show", 1300},
        {ending, 0, "show", 1300},
        {{{1300, 1330, u"Титры"_s}}, 1800, "show", 1785},
        {{{100, 1500, u"Титры"_s}}, 1540, "show", 1525},
        {{{200, 1500, u"Титры"_s}}, 1520, "show", 200},
        {{{0, 80, u"Опенинг"_s}}, 1440, "anime", 1350},
        {{}, 1440, "show", 1395},
        {{}, 300, "anime", 275},
        {{}, 0, "show", infinity},
        {{}, -5, "show", infinity},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlayRules::creditsAt(c.marks, c.duration, QString::fromLatin1(c.kind)), c.credits)
            << c.duration << " " << c.kind;
    // Both ending labels count and the first in the list wins. The match is case-sensitive, as the
    // lower-case label below shows.
    EXPECT_EQ(PlayRules::endMark({{0, 1, u"Опенинг"_s}, {2, 3, u"Титры"_s}, {4, 5, u"Эндинг"_s}}),
              (PlayMark{2, 3, u"Титры"_s}));
    EXPECT_EQ(PlayRules::endMark({{0, 1, u"эндинг"_s}}), std::nullopt);
}

TEST(PlayRulesMarks, Finished) {
    struct Case {
        double position;
        double duration;
        double credits;
        bool ended;
        bool finished;
    };
    // Position 2597 is 3 s short of the credits at 2600 and already counts; 2596 does not. Being
    // that near is not enough when the credits come early, as 5998 of 7200 shows. Without a
    // credits point, more than nine tenths must be played: 2701 of 3000, but not 2700. An ended
    // video is finished even at position 0.
    const Case cases[] = {
        {2597, 3000, 2600, false, true},
        {2596, 3000, 2600, false, false},
        {2701, 3000, infinity, false, true},
        {2700, 3000, infinity, false, false},
        {5998, 7200, 6000, false, false},
        {0, 7200, 6000, true, true},
        {50, 0, 40, false, true},
        {50, 0, infinity, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlayRules::finished(c.position, c.duration, c.credits, c.ended), c.finished)
            << c.position << " of " << c.duration;
}

TEST(PlayRulesMarks, ScrubTimeAndShownTime) {
    struct Case {
        double x;
        double width;
        double duration;
        double time;
    };
    // The position is clamped to the bar, and a bar or video without length gives 0 instead of a
    // division by zero. Otherwise 100 of 400 is a quarter, so 250 of 1000.
    const Case cases[] = {{-10, 400, 1000, 0},
                          {500, 400, 1000, 1000},
                          {100, 0, 1000, 0},
                          {100, 400, 0, 0},
                          {100, 400, 1000, 250}};
    for (const Case& c : cases)
        EXPECT_EQ(PlayRules::scrubTime(c.x, c.width, c.duration), c.time) << c.x;

    // The second argument wins, then the third, and the first is used when both are missing.
    EXPECT_EQ(PlayRules::shownTime(10, 20, 30), 20);
    EXPECT_EQ(PlayRules::shownTime(10, std::nullopt, 30), 30);
    EXPECT_EQ(PlayRules::shownTime(10, std::nullopt, std::nullopt), 10);
}

TEST(PlayRulesMarks, ScrubSlowsDownWithoutJumping) {
    PlayRules::Scrub scrub(100, 400, 1000);
    EXPECT_EQ(scrub.time, 250);
    EXPECT_EQ(scrub.factor, 1);

    struct Step {
        double x;
        double lift;
        double time;
        double anchorX;
        double anchorT;
        double factor;
    };
    // Time is the anchor time plus the distance from anchorX, scaled by the factor: 500 + 100 /
    // 400 * 1000 * 0.5 = 625. When the lift changes the factor, the anchor moves to the present x
    // and time, so the time does not jump. Running past either end clamps the time but leaves the
    // anchor alone.
    const Step steps[] = {
        {200, 0, 500, 100, 250, 1},      {200, 60, 500, 200, 500, 0.5},
        {300, 60, 625, 200, 500, 0.5},   {300, 130, 625, 300, 625, 0.25},
        {700, 130, 875, 300, 625, 0.25}, {700, 56, 875, 700, 875, 1},
        {900, 56, 1000, 700, 875, 1},    {-900, 56, 0, 700, 875, 1},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(scrub.move(s.x, s.lift, 400, 1000), s.time) << s.x << " " << s.lift;
        EXPECT_EQ(scrub.anchorX, s.anchorX);
        EXPECT_EQ(scrub.anchorT, s.anchorT);
        EXPECT_EQ(scrub.factor, s.factor);
    }
    // A bar of width 0 must change nothing, so the whole object is compared; even the lift of 200
    // leaves the factor as it was.
    const PlayRules::Scrub before = scrub;
    EXPECT_EQ(scrub.move(10, 200, 0, 1000), before.time);
    EXPECT_EQ(scrub, before);
}
