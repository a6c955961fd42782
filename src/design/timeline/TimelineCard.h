// A stack of timeline rows (and dividers) on one raised glass surface.
#pragma once

namespace quelt::design::TimelineCard {

inline constexpr double leadingPadding = 16;
inline constexpr double trailingPadding = 4;  // the toggles' squares reach the edge
inline constexpr double verticalPadding = 4;
inline constexpr double cornerRadius = 26;
inline constexpr double outerPadding = 16;  // outside the glass, both sides

}  // namespace quelt::design::TimelineCard
