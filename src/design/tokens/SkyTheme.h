// The two themes of the design tokens, and the desktop's colour scheme they
// follow.
#pragma once

#include "tokens/SkyRawValue.h"

namespace quelt::design {

enum class SkyTheme { light, dark };

}  // namespace quelt::design

template <>
struct quelt::RawTexts<quelt::design::SkyTheme> {
    using SkyTheme = design::SkyTheme;
    static constexpr std::array table{RawText<SkyTheme>{SkyTheme::light, "light"},
                                      RawText<SkyTheme>{SkyTheme::dark, "dark"}};
};

namespace quelt::design {

// The desktop's appearance; anything the desktop cannot say counts as light.
enum class SkyColorScheme { light, dark };

}  // namespace quelt::design

template <>
struct quelt::RawTexts<quelt::design::SkyColorScheme> {
    using SkyColorScheme = design::SkyColorScheme;
    static constexpr std::array table{RawText<SkyColorScheme>{SkyColorScheme::light, "light"},
                                      RawText<SkyColorScheme>{SkyColorScheme::dark, "dark"}};
};

namespace quelt::design {

constexpr SkyTheme skyTheme(SkyColorScheme scheme) {
    return scheme == SkyColorScheme::dark ? SkyTheme::dark : SkyTheme::light;
}

}  // namespace quelt::design
