// The placeholder of a timeline row: the row's outline at the standard text
// size (time, poster, title and subtitle bars), at every text size, with no
// bar for the toggle.
#pragma once

namespace quelt::design::TimelineRowSkeleton {

inline constexpr double timeColumn = 50;
inline constexpr double timeBarWidth = 40;
inline constexpr double timeBarHeight = 12;
inline constexpr double barRadius = 5;
inline constexpr double posterRadius = 8;
inline constexpr double titleBarHeight = 13;
inline constexpr double subtitleBarWidth = 96;
inline constexpr double subtitleBarHeight = 10;
inline constexpr double textSpacing = 8;

}  // namespace quelt::design::TimelineRowSkeleton
