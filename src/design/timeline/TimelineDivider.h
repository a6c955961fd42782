// The hairline between two timeline rows: one device pixel high, starting
// under the rows' text column at the standard text size (fixed insets: they
// do not follow the scaled time column).
#pragma once

namespace quelt::design::TimelineDivider {

// 1 / max(1, scale): half a point at scale 2.
double height(double displayScale);
// 118 = 50 (time) + 12 + 44 (poster) + 12 with a time column; 56 without.
double leadingInset(bool showsTime);
inline constexpr double trailingInset = 12;

}  // namespace quelt::design::TimelineDivider
