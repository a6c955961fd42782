// A release year is plausible from 1900 to 2100, both included; catalogue
// rows, the year filter and the year facets drop any other.
#pragma once

#include <QtGlobal>

#include <optional>

namespace quelt::ReleaseYear {

inline constexpr qint64 earliest = 1900;
inline constexpr qint64 latest = 2100;

constexpr bool isPlausible(qint64 year) {
    return year >= earliest && year <= latest;
}

// The year when present and plausible, else nothing.
constexpr std::optional<qint64> plausible(std::optional<qint64> year) {
    if (year && isPlausible(*year)) return year;
    return std::nullopt;
}

}  // namespace quelt::ReleaseYear
