// The five sky states and their gradients.
#pragma once

#include "tokens/SkyGradient.h"
#include "tokens/SkyRawValue.h"
#include "tokens/SkyTheme.h"

namespace quelt::design {

enum class SkyState { night, dawn, day, overcast, aurora };

}  // namespace quelt::design

template <>
struct quelt::RawTexts<quelt::design::SkyState> {
    using SkyState = design::SkyState;
    static constexpr std::array table{
        RawText<SkyState>{SkyState::night, "night"}, RawText<SkyState>{SkyState::dawn, "dawn"},
        RawText<SkyState>{SkyState::day, "day"}, RawText<SkyState>{SkyState::overcast, "overcast"},
        RawText<SkyState>{SkyState::aurora, "aurora"}};
};

namespace quelt::design {

namespace SkyStates {
// The gradient locations every state shares.
QList<double> stops();
// The state's gradient; both themes get the same sky.
SkyGradient gradient(SkyState state, SkyTheme theme);
}  // namespace SkyStates

}  // namespace quelt::design
