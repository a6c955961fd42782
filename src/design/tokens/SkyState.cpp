/*
 * Composes each sky from three colours, the shared stops, a cloud amount and a star flag,
 * returning a new gradient by value on each call.
 */
#include "tokens/SkyState.h"

namespace quelt::design::SkyStates {

QList<double> stops() {
    // One location per colour, from top to bottom; the count must stay equal to the three colours
    // that gradient() supplies.
    return {0.0, 0.62, 1.0};
}

SkyGradient gradient(SkyState state, SkyTheme) {
    const auto make = [](std::uint32_t top, std::uint32_t middle, std::uint32_t bottom,
                         double clouds, bool stars) {
        return SkyGradient{{SkyColor::hex(top), SkyColor::hex(middle), SkyColor::hex(bottom)},
                           stops(),
                           clouds,
                           stars};
    };
    switch (state) {
        case SkyState::night:
            return make(0x060B22, 0x0E1B4A, 0x26377A, 0.0, true);
        case SkyState::dawn:
            return make(0x141C47, 0x4A3D8C, 0xC9748F, 0.92, false);
        case SkyState::day:
            return make(0x1A4FBF, 0x3A85EB, 0x86BDF7, 1.0, false);
        case SkyState::overcast:
            return make(0x3C4A63, 0x55657F, 0x73839D, 0.9, false);
        case SkyState::aurora:
            return make(0x050A1D, 0x0A1B3D, 0x16395C, 0.0, true);
    }
    // Reached only by a value outside the five enumerators, such as a cast number; it gets the
    // night sky.
    return make(0x060B22, 0x0E1B4A, 0x26377A, 0.0, true);
}

}  // namespace quelt::design::SkyStates
