// Numbers that come from outside: checked conversions from double to integers
// and number texts read and written in the C locale, whatever the user's
// locale is. A bare static_cast of an outside double is undefined behaviour;
// QString::toDouble trims blanks the system must refuse.
#pragma once

#include <QString>
#include <QStringView>

#include <cmath>
#include <concepts>
#include <limits>
#include <optional>

namespace quelt::Numbers {

// Truncates toward zero and saturates at T's bounds (1e300 gives the largest
// value, -1e300 the smallest); NaN is not a number.
template <std::integral T>
std::optional<T> truncSaturating(double x) {
    if (std::isnan(x)) return std::nullopt;
    // The bounds as doubles: max() rounds up to 2^63 for 64-bit, so compare
    // with >= against that power of two.
    constexpr double lo = double(std::numeric_limits<T>::min());
    constexpr double hiExclusive = double(std::numeric_limits<T>::max()) + 1.0;
    if (x <= lo) return std::numeric_limits<T>::min();
    if (x >= hiExclusive) return std::numeric_limits<T>::max();
    return static_cast<T>(std::trunc(x));
}

// Truncates toward zero; NaN, infinities and values outside T give nothing.
template <std::integral T>
std::optional<T> truncInRange(double x) {
    if (!std::isfinite(x)) return std::nullopt;
    const double t = std::trunc(x);
    constexpr double lo = double(std::numeric_limits<T>::min());
    constexpr double hiExclusive = double(std::numeric_limits<T>::max()) + 1.0;
    if (t < lo || t >= hiExclusive) return std::nullopt;
    return static_cast<T>(t);
}

// Only an integral value inside T converts (2.0 gives 2; 2.5, NaN, 1e300 give
// nothing): the reading of a typed decoder.
template <std::integral T>
std::optional<T> exactly(double x) {
    if (!std::isfinite(x) || std::trunc(x) != x) return std::nullopt;
    return truncInRange<T>(x);
}

// The whole text must be a C-locale floating number (as strtod reads it: an
// optional sign, digits with "." as decimal point, an exponent, also "inf",
// "nan" and hexadecimal floats); no blank is skipped, nothing may follow, and
// an out-of-range result (overflow or underflow reported by strtod) gives
// nothing.
std::optional<double> parseDouble(QStringView text);
std::optional<double> parseDouble(const char* data, std::size_t size);

// The whole text must be a signed decimal integer within 64 bits ("+" allowed,
// no blanks).
std::optional<qint64> parseInt64(QStringView text);
std::optional<qint64> parseInt64(const char* data, std::size_t size);

// printf("%.*f") in the C locale: rounding is on the exact binary value, so
// 0.25 with one decimal gives "0.2" and 0.35 gives "0.3".
QString fixed(double x, int decimals);

// The shortest text that reads back as the same double ("0.1", "1e+300",
// "3"), C locale.
QString shortest(double x);

// A whole number as text, no grouping.
QString integer(qint64 x);

}  // namespace quelt::Numbers
