/*
 * Holds the one tap handler that the application sets and the toggles call through.
 */
#include "cards/SkyHaptics.h"

namespace quelt::design::SkyHaptics {

namespace {
Impact& current() {
    static Impact impact;
    return impact;
}
}  // namespace

void setLightImpact(Impact impact) {
    current() = std::move(impact);
}

void lightImpact(double intensity) {
    // Calling an empty std::function throws, so the tap is skipped while no handler is set.
    if (current()) current()(intensity);
}

}  // namespace quelt::design::SkyHaptics
