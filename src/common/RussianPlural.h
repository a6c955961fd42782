// The Russian word form after a count: "1 игра", "2 игры", "5 игр". The form
// follows the count's last two digits: one for 1, 21, 101 (not 11), few for
// 2–4, 22–24 (not 12–14), many for the rest.
//
// Negative counts differ by use: phrases about things (games, releases) never
// count below zero and take the third form, while a running clock that went
// backwards reads its digits as they are.
#pragma once

#include <QtGlobal>

namespace quelt {

enum class RussianPluralForm { one, few, many };

// What a negative count takes: the third form, or the form of its magnitude.
enum class NegativeCount { many, byMagnitude };

constexpr RussianPluralForm russianPlural(qint64 count,
                                          NegativeCount negative = NegativeCount::many) {
    if (count < 0 && negative == NegativeCount::many) return RussianPluralForm::many;
    // A remainder keeps the count's sign; its negation is the magnitude's
    // remainder and cannot overflow, even for the smallest count.
    const qint64 lastTwo = count < 0 ? -(count % 100) : count % 100;
    const qint64 last = lastTwo % 10;
    if (lastTwo >= 11 && lastTwo <= 14) return RussianPluralForm::many;
    if (last == 1) return RussianPluralForm::one;
    if (last >= 2 && last <= 4) return RussianPluralForm::few;
    return RussianPluralForm::many;
}

// The one of three texts that goes with the count.
template <typename Text>
constexpr const Text& russianPlural(qint64 count, const Text& one, const Text& few,
                                    const Text& many,
                                    NegativeCount negative = NegativeCount::many) {
    switch (russianPlural(count, negative)) {
        case RussianPluralForm::one:
            return one;
        case RussianPluralForm::few:
            return few;
        case RussianPluralForm::many:
            break;
    }
    return many;
}

}  // namespace quelt
