// The switch row: a caller's label and a drawn switch, one button that hands
// the negated value to its action and never flips itself; and the switch
// drawing and the row press look it uses.
#pragma once

#include "tokens/SkyColor.h"

#include <QPointF>

namespace quelt::design {

namespace SwitchLook {
inline constexpr double trackWidth = 51;
inline constexpr double trackHeight = 31;
inline constexpr double knob = 27;
inline constexpr double knobInset = 2;
inline constexpr double knobShadowRadius = 2;
inline constexpr double knobShadowY = 1;
inline constexpr double springResponse = 0.28;
inline constexpr double springDamping = 0.75;

struct Look {
    SkyColor track;
    QPointF knobOrigin;  // top-left of the knob inside the track
    SkyColor knobColor;
    SkyColor knobShadow;
    bool animates = true;
    bool operator==(const Look&) const = default;
};
Look look(bool isOn, bool reduceMotion);
}  // namespace SwitchLook

namespace RowPressStyle {
inline constexpr double pressedOpacity = 0.6;
inline constexpr double seconds = 0.12;  // ease-out, both ways, whatever reduce motion says
inline double opacity(bool isPressed) {
    return isPressed ? pressedOpacity : 1.0;
}
}  // namespace RowPressStyle

namespace GlassSwitchRow {
inline constexpr double spacing = 12;
inline constexpr double verticalInset = 12;
// The value the action receives for an activation.
inline bool next(bool isOn) {
    return !isOn;
}
// The row is the taller of label and switch plus the insets.
inline double height(double labelHeight) {
    return (labelHeight > SwitchLook::trackHeight ? labelHeight : SwitchLook::trackHeight) +
           2 * verticalInset;
}
}  // namespace GlassSwitchRow

}  // namespace quelt::design
