// Four UTF-16 units read as one 64-bit word, so that the long runs of a text
// that nothing in them can stop (a name of megabytes, pages of blank lines)
// are walked four units at a time. A test on a word answers with the top bit
// (0x8000) of each unit that passes it.
#pragma once

#include <QChar>
#include <QtGlobal>

#include <bit>
#include <cstring>

namespace quelt::FourUnits {

// The four units from `units`, in the order they stand.
inline quint64 at(const QChar* units) {
    quint64 four;
    std::memcpy(&four, units, sizeof four);
    return four;
}

// `unit` in each of the four places.
constexpr quint64 each(quint64 unit) {
    return unit * 0x0001000100010001ull;
}

constexpr quint64 all = each(0x8000);

// Of four units, those from `low` to `high` (both below U+8000). The sums
// are taken without each unit's top bit, so that they stay inside the unit:
// the top bit of (u + 0x8000 - low) is set from `low` on, that of
// (u + 0x7FFF - high) above `high`; a unit from U+8000 on is never taken.
constexpr quint64 between(quint64 four, char16_t low, char16_t high) {
    const quint64 below = four & ~all;
    return (below + each(0x8000 - low)) & ~(below + each(0x7FFF - high)) & ~four & all;
}

// Of four units, those that are `unit` (below U+8000).
constexpr quint64 equal(quint64 four, char16_t unit) {
    return between(four, unit, unit);
}

// Of four units, those that are 0, and maybe some after the first of them
// (a borrow runs only from a unit of 0): none only when none is 0.
constexpr quint64 zeros(quint64 four) {
    return (four - each(1)) & ~four & all;
}

// The place (0 to 3), in the text's order, of the first unit that a test
// answered with `units` (not 0) took.
constexpr int first(quint64 units) {
    if constexpr (std::endian::native == std::endian::little)
        return std::countr_zero(units) / 16;
    else
        return std::countl_zero(units) / 16;
}

}  // namespace quelt::FourUnits
