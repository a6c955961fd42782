/*
 * Chooses among the three Russian plural forms for a count, either as a form value or directly as
 * one of three given texts. Both variants take an optional policy for negative counts: by default
 * these get the third form, and byMagnitude treats them like their positive counterparts.
 */
#include "TestSupport.h"

#include "RussianPlural.h"

#include <limits>

using quelt::NegativeCount;
using quelt::RussianPluralForm;

TEST(RussianPlural, FormsFollowTheLastTwoDigits) {
    using enum RussianPluralForm;
    // The teens override the last digit: 111 ends in 11 and takes many, while 121 ends in 21 and
    // takes one. The largest qint64 ends in 07, hence many.
    const struct {
        qint64 count;
        RussianPluralForm form;
    } cases[] = {
        {0, many},   {1, one},     {2, few},
        {4, few},    {5, many},    {11, many},
        {12, many},  {14, many},   {15, many},
        {20, many},  {21, one},    {22, few},
        {24, few},   {25, many},   {101, one},
        {111, many}, {112, many},  {121, one},
        {1001, one}, {1011, many}, {std::numeric_limits<qint64>::max(), many},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quelt::russianPlural(c.count), c.form) << c.count;
        EXPECT_EQ(quelt::russianPlural(c.count, NegativeCount::byMagnitude), c.form) << c.count;
    }
}

TEST(RussianPlural, NegativeCountsTakeTheThirdFormOrTheirMagnitudes) {
    using enum RussianPluralForm;
    // The smallest qint64 has no positive counterpart in its type, so its magnitude can't be had
    // by plain negation. For -104 the last two digits are 04, which gives few.
    const struct {
        qint64 count;
        RussianPluralForm byMagnitude;
    } cases[] = {
        {-1, one},
        {-2, few},
        {-5, many},
        {-11, many},
        {-21, one},
        {-104, few},
        {std::numeric_limits<qint64>::min(), many},  // ...808: its magnitude ends in 8
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quelt::russianPlural(c.count), many) << c.count;
        EXPECT_EQ(quelt::russianPlural(c.count, NegativeCount::byMagnitude), c.byMagnitude)
            << c.count;
    }
}

TEST(RussianPlural, PicksTheTextOfTheForm) {
    const QString one = QStringLiteral("игра"), few = QStringLiteral("игры"),
                  many = QStringLiteral("игр");
    EXPECT_EQ(quelt::russianPlural(1, one, few, many), one);
    EXPECT_EQ(quelt::russianPlural(3, one, few, many), few);
    EXPECT_EQ(quelt::russianPlural(-3, one, few, many), many);
    EXPECT_EQ(quelt::russianPlural(-3, one, few, many, NegativeCount::byMagnitude), few);
}
