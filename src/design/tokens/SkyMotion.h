// Motion tokens: springs, the rise animation, sky transitions, cloud layers,
// shimmer and snackbar times (seconds).
#pragma once

#include "tokens/SkyCloudLayer.h"
#include "tokens/SkyRise.h"
#include "tokens/SkySpring.h"

namespace quelt::design::SkyMotion {
inline constexpr SkySpring springUI{0.35, 0.8};
inline constexpr SkySpring springKnob{0.4, 0.62};
inline constexpr SkyRise rise{0.32, 8, 0.04};
inline constexpr double skyNightToDawn = 0.8;
inline constexpr double skyDawnToDay = 1.2;
inline constexpr double skyToOvercast = 0.8;
inline constexpr SkyCloudLayer cloudNear{440, 46, 1.0};
inline constexpr SkyCloudLayer cloudFar{300, 105, 0.4};
inline constexpr double shimmer = 1.3;
inline constexpr double snackbar = 2.0;
}  // namespace quelt::design::SkyMotion
