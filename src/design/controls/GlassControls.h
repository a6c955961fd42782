// The looks of the small glass controls: the round icon button with its
// liquid circle, the chip and the notice.
#pragma once

#include "tokens/DynamicTypeSize.h"
#include "tokens/SkyColor.h"

namespace quelt::design::GlassControls {

// GlassIconButton with its LiquidCircle.
struct IconButtonLook {
    double iconSize = 15;  // points, scaled with body text up to xxLarge
    int iconWeight = 600;
    SkyColor ink;
    double circle = 40;
    double hit = 44;
    double opacity = 1;
    bool material = true;  // the circle is ultra-thin material
    SkyColor fill;         // the circle's solid fill
    SkyColor border;       // 1-point line inside the circle
    bool operator==(const IconButtonLook&) const = default;
};
IconButtonLook iconButton(bool isEnabled, bool reduceTransparency, DynamicTypeSize typeSize);
inline constexpr DynamicTypeSize iconSizeCap = DynamicTypeSize::xxLarge;

struct ChipLook {
    double symbolSize = 12;  // fixed
    int weight = 600;
    double spacing = 6;
    double horizontalPadding = 14;
    double minimumHeight = 36;
    SkyColor ink;
    bool material = false;
    SkyColor fill;
    SkyColor border;
    bool operator==(const ChipLook&) const = default;
};
ChipLook chip(bool isSelected, bool reduceTransparency);

struct NoticeLook {
    double spacing = 10;
    double headerSpacing = 10;
    double symbolSize = 17;
    int symbolWeight = 600;
    SkyColor symbolInk;
    SkyColor titleInk;
    SkyColor textInk;
    double padding = 18;
    double cornerRadius = 22;
    bool isRaised = true;
    bool operator==(const NoticeLook&) const = default;
};
NoticeLook notice();
// The notice shows its text line only when there is some text.
bool showsText(const QString& text);

}  // namespace quelt::design::GlassControls
