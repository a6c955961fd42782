// The light tap the toggles give when their state changes. The design module
// reaches no platform service itself: the application hands it the desktop's
// haptics (platform::Haptics); until then a tap does nothing.
#pragma once

#include <functional>

namespace quelt::design::SkyHaptics {

// `impact(intensity)`: a light impact of that intensity (0 to 1).
using Impact = std::function<void(double intensity)>;
void setLightImpact(Impact impact);
void lightImpact(double intensity);

}  // namespace quelt::design::SkyHaptics
