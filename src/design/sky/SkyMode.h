// The sky's display modes: the full sky, a calm one with fewer clouds, and
// the ambient background behind pages.
#pragma once

#include "tokens/SkyRawValue.h"

namespace quelt::design {

enum class SkyMode { full, calm, ambient };

}  // namespace quelt::design

template <>
struct quelt::RawTexts<quelt::design::SkyMode> {
    using SkyMode = design::SkyMode;
    static constexpr std::array table{RawText<SkyMode>{SkyMode::full, "full"},
                                      RawText<SkyMode>{SkyMode::calm, "calm"},
                                      RawText<SkyMode>{SkyMode::ambient, "ambient"}};
};
