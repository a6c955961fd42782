// The five sky states and their gradients.
#pragma once

#include "SkyGradient.h"
#include "SkyRawValue.h"
#include "SkyTheme.h"

namespace quelt::design {

enum class SkyState { night, dawn, day, overcast, aurora };

template <>
struct SkyRawTexts<SkyState> {
    static constexpr std::array table{
        SkyRawText<SkyState>{SkyState::night, "night"}, SkyRawText<SkyState>{SkyState::dawn, "dawn"},
        SkyRawText<SkyState>{SkyState::day, "day"}, SkyRawText<SkyState>{SkyState::overcast, "overcast"},
        SkyRawText<SkyState>{SkyState::aurora, "aurora"}};
};

namespace SkyStates {
// The gradient locations every state shares.
QList<double> stops();
// The state's gradient; both themes get the same sky.
SkyGradient gradient(SkyState state, SkyTheme theme);
}  // namespace SkyStates

}  // namespace quelt::design
