// The phase of the power orb and its sun glass layers.
#pragma once

#include "tokens/SkyRawValue.h"

namespace quelt::design {

enum class SunSwitchPhase { off, busy, on };

}  // namespace quelt::design

template <>
struct quelt::RawTexts<quelt::design::SunSwitchPhase> {
    using SunSwitchPhase = design::SunSwitchPhase;
    using T = RawText<SunSwitchPhase>;
    static constexpr std::array table{T{SunSwitchPhase::off, "off"},
                                      T{SunSwitchPhase::busy, "busy"}, T{SunSwitchPhase::on, "on"}};
};

namespace quelt::design {}  // namespace quelt::design
