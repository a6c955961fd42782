#include "controls/GlassSwitchRow.h"

#include "tokens/SkyInk.h"

namespace quelt::design::SwitchLook {

Look look(bool isOn, bool reduceMotion) {
    Look result;
    result.track = isOn ? SkyInk::gold : SkyColor::white(0.16);
    // The knob sits in a 31 x 31 box at the track's leading or trailing end.
    const double boxX = isOn ? trackWidth - trackHeight : 0;
    result.knobOrigin = {boxX + knobInset, knobInset};
    result.knobColor = SkyColor::white(1);
    result.knobShadow = SkyColor::black(0.25);
    result.animates = !reduceMotion;
    return result;
}

}  // namespace quelt::design::SwitchLook
