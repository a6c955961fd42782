// The two themes of the design tokens, and the desktop's colour scheme they
// follow.
#pragma once

#include "SkyRawValue.h"

namespace quelt::design {

enum class SkyTheme { light, dark };

template <>
struct SkyRawTexts<SkyTheme> {
    static constexpr std::array table{SkyRawText<SkyTheme>{SkyTheme::light, "light"},
                                      SkyRawText<SkyTheme>{SkyTheme::dark, "dark"}};
};

// The desktop's appearance; anything the desktop cannot say counts as light.
enum class SkyColorScheme { light, dark };

template <>
struct SkyRawTexts<SkyColorScheme> {
    static constexpr std::array table{SkyRawText<SkyColorScheme>{SkyColorScheme::light, "light"},
                                      SkyRawText<SkyColorScheme>{SkyColorScheme::dark, "dark"}};
};

constexpr SkyTheme skyTheme(SkyColorScheme scheme) {
    return scheme == SkyColorScheme::dark ? SkyTheme::dark : SkyTheme::light;
}

}  // namespace quelt::design
