// The four shadow tokens of a theme.
#pragma once

#include "tokens/SkyShadow.h"
#include "tokens/SkyTheme.h"

namespace quelt::design {

struct SkyShadowSet {
    SkyShadow sm;
    SkyShadow lg;
    SkyShadow sun;
    SkyShadow onSky;

    bool operator==(const SkyShadowSet&) const = default;

    static const SkyShadowSet& light();
    static const SkyShadowSet& dark();
    static const SkyShadowSet& of(SkyTheme theme);

    // The fixed tight shadow that follows onSky for content set on the sky; the
    // same in both themes (navy at 0.55, radius 1.2, 0.6 down).
    struct Drawn {
        SkyColor color;
        double radius = 0;
        double x = 0;
        double y = 0;
        bool operator==(const Drawn&) const = default;
    };
    static Drawn drawn(const SkyShadow& shadow) {
        return {shadow.color, shadow.radius(), 0, shadow.y};
    }
    // The two shadows, in drawing order, of content set directly on the sky.
    static std::array<Drawn, 2> onSkyShadows(const SkyShadowSet& set) {
        return {drawn(set.onSky), Drawn{SkyColor{0.02, 0.10, 0.28, 0.55}, 1.2, 0, 0.6}};
    }
};

}  // namespace quelt::design
