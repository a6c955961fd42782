// A system font whose size is a scaled metric: a base size that grows with the
// user's text size in the proportion of one text style.
#pragma once

#include "tokens/SkyTextStyle.h"

namespace quelt::design {

struct SkyScaledFont {
    enum class Design { standard, rounded, serif, monospaced };

    double size = 0;  // points at the standard text size
    int weight = 400;
    Design design = Design::standard;
    SkyTextStyle relativeTo = SkyTextStyle::body;
    bool monospacedDigits = false;

    bool operator==(const SkyScaledFont&) const = default;

    double scaledSize(DynamicTypeSize typeSize) const {
        return size * SkyTextStyles::scale(relativeTo, typeSize);
    }
};

}  // namespace quelt::design
