// The two roads a request to the service's own API can travel: to its own
// URL (main), or to the service's direct-access host (direct). Its own header
// so that the road memory and the races share it without including each other.
#pragma once

#include "RawValue.h"

#include <array>

namespace quelt {

enum class Road { main, direct };

template <>
struct RawTexts<Road> {
    static constexpr std::array table{RawText<Road>{Road::main, "main"},
                                      RawText<Road>{Road::direct, "direct"}};
};

}  // namespace quelt
