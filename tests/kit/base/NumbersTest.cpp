/*
 * Pins the edges of number conversion: doubles narrowed to integers by clamping or by refusal,
 * texts parsed whole or not at all, and numbers written back as text. The tests share no state.
 * Two of them keep a RussianLocale object alive throughout, so a conversion that followed a comma
 * locale would fail there.
 */
#include "base/Numbers.h"

#include "TestSupport.h"

#include <cmath>
#include <limits>

using namespace quelt;

TEST(Numbers, TruncSaturatingClampsAndTruncates) {
    struct Case {
        double in;
        std::optional<int> out;
    };
    // Fractions are cut toward zero, so 2147483647.9 still lands on the int maximum. Infinity
    // clamps like a huge value, while NaN has no side to clamp to and gives nullopt.
    const Case cases[] = {
        {2.9, 2},
        {-2.9, -2},
        {0.0, 0},
        {1e300, std::numeric_limits<int>::max()},
        {-1e300, std::numeric_limits<int>::min()},
        {2147483647.9, 2147483647},
        {-2147483648.9, std::numeric_limits<int>::min()},
        {INFINITY, std::numeric_limits<int>::max()},
        {NAN, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Numbers::truncSaturating<int>(c.in), c.out) << c.in;
    EXPECT_EQ(Numbers::truncSaturating<qint64>(9.3e18), std::numeric_limits<qint64>::max());
    EXPECT_EQ(Numbers::truncSaturating<qint64>(-9.3e18), std::numeric_limits<qint64>::min());
}

TEST(Numbers, TruncInRangeRefusesWhatDoesNotFit) {
    EXPECT_EQ(Numbers::truncInRange<int>(-7.5), -7);
    EXPECT_EQ(Numbers::truncInRange<int>(2147483647.5), 2147483647);
    EXPECT_EQ(Numbers::truncInRange<int>(2147483648.0), std::nullopt);
    // 2^63 is one more than the qint64 maximum, yet that maximum rounds up to this very double
    // when converted, so a plain "not greater than" comparison would let it through. The lower
    // limit, -2^63, is exact and fits.
    EXPECT_EQ(Numbers::truncInRange<qint64>(9223372036854775808.0), std::nullopt);
    EXPECT_EQ(Numbers::truncInRange<qint64>(-9223372036854775808.0),
              std::numeric_limits<qint64>::min());
    EXPECT_EQ(Numbers::truncInRange<int>(INFINITY), std::nullopt);
    EXPECT_EQ(Numbers::truncInRange<int>(NAN), std::nullopt);
    EXPECT_EQ(Numbers::exactly<int>(2.0), 2);
    EXPECT_EQ(Numbers::exactly<int>(2.5), std::nullopt);
}

TEST(Numbers, ParseDoubleReadsWholeCLocaleTexts) {
    test::RussianLocale ru;
    struct Case {
        const char* in;
        std::optional<double> out;
    };
    const Case cases[] = {
        {"12.5", 12.5},         {"-0.25", -0.25},
        {"1e3", 1000.0},        {"+7", 7.0},
        {"12,5", std::nullopt},  // the Russian decimal comma is not ours
        {" 12", std::nullopt},  {"12 ", std::nullopt},
        {"", std::nullopt},     {"1e400", std::nullopt},  // overflow
        {"abc", std::nullopt},  {"1.5x", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Numbers::parseDouble(QString::fromUtf8(c.in)), c.out) << c.in;
    // Infinity spelled out is accepted although an overflowing 1e400 is refused, so a parsed value
    // need not be finite.
    ASSERT_TRUE(Numbers::parseDouble(u"inf").has_value());
    EXPECT_TRUE(std::isinf(*Numbers::parseDouble(u"inf")));
}

TEST(Numbers, ParseInt64) {
    EXPECT_EQ(Numbers::parseInt64(u"9223372036854775807"), std::numeric_limits<qint64>::max());
    EXPECT_EQ(Numbers::parseInt64(u"9223372036854775808"), std::nullopt);
    EXPECT_EQ(Numbers::parseInt64(u"-42"), -42);
    EXPECT_EQ(Numbers::parseInt64(u"+42"), 42);
    EXPECT_EQ(Numbers::parseInt64(u"+-4"), std::nullopt);
    EXPECT_EQ(Numbers::parseInt64(u"4.0"), std::nullopt);
    EXPECT_EQ(Numbers::parseInt64(u" 4"), std::nullopt);
}

TEST(Numbers, FixedRoundsLikePrintfInTheCLocale) {
    test::RussianLocale ru;
    // 0.25 and 2.5 are exact ties in binary and go to the even digit, giving 0.2 and 2; -1.05 is
    // stored slightly beyond the tie and gives -1.1.
    EXPECT_EQ(Numbers::fixed(0.25, 1), "0.2");
    EXPECT_EQ(Numbers::fixed(0.35, 1), "0.3");  // 0.35 is a hair below in binary
    EXPECT_EQ(Numbers::fixed(2.5, 0), "2");
    EXPECT_EQ(Numbers::fixed(-1.05, 1), "-1.1");
    EXPECT_EQ(Numbers::fixed(1234567.891, 2), "1234567.89");
    EXPECT_EQ(Numbers::shortest(0.1), "0.1");
    EXPECT_EQ(Numbers::shortest(3.0), "3");
    EXPECT_EQ(Numbers::integer(-12), "-12");
}
