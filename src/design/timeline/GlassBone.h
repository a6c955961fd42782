// The loading bar of a timeline placeholder: translucent white that fades
// from 0.14 to 0.07 and back, 1.1 s each way, for as long as it is shown; it
// stays at 0.14 when reduce motion is on as it appears.
#pragma once

namespace quelt::design::GlassBone {

double opacity(bool dim);
inline constexpr double fadeSeconds = 1.1;

}  // namespace quelt::design::GlassBone
