// The user's preferred text size, smallest first. Linux desktops have no such
// setting, so the platform default is `large`; a host or a test may choose
// another.
#pragma once

#include "tokens/SkyRawValue.h"

namespace quelt::design {

enum class DynamicTypeSize {
    xSmall,
    small,
    medium,
    large,
    xLarge,
    xxLarge,
    xxxLarge,
    accessibility1,
    accessibility2,
    accessibility3,
    accessibility4,
    accessibility5
};

}  // namespace quelt::design

template <>
struct quelt::RawTexts<quelt::design::DynamicTypeSize> {
    using DynamicTypeSize = design::DynamicTypeSize;
    using T = RawText<DynamicTypeSize>;
    static constexpr std::array table{T{DynamicTypeSize::xSmall, "xSmall"},
                                      T{DynamicTypeSize::small, "small"},
                                      T{DynamicTypeSize::medium, "medium"},
                                      T{DynamicTypeSize::large, "large"},
                                      T{DynamicTypeSize::xLarge, "xLarge"},
                                      T{DynamicTypeSize::xxLarge, "xxLarge"},
                                      T{DynamicTypeSize::xxxLarge, "xxxLarge"},
                                      T{DynamicTypeSize::accessibility1, "accessibility1"},
                                      T{DynamicTypeSize::accessibility2, "accessibility2"},
                                      T{DynamicTypeSize::accessibility3, "accessibility3"},
                                      T{DynamicTypeSize::accessibility4, "accessibility4"},
                                      T{DynamicTypeSize::accessibility5, "accessibility5"}};
};

namespace quelt::design {

// Above the standard size: line limits and shrinking are lifted from here on.
constexpr bool isEnlarged(DynamicTypeSize size) {
    return size > DynamicTypeSize::large;
}
// One of the five accessibility sizes: stacks turn into columns here.
constexpr bool isAccessibilitySize(DynamicTypeSize size) {
    return size >= DynamicTypeSize::accessibility1;
}

}  // namespace quelt::design
