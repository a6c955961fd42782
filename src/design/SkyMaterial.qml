import QtQuick
import QueltDesign

// The ultra-thin material. Qt cannot blur what lies behind a window, and the
// panels here sit in translucent popups, so the material is the translucent
// fill the design allows where no blur exists.
Rectangle {
    property real cornerRadius: 0
    radius: Math.min(cornerRadius, Math.min(width, height) / 2)
    color: SkyLooks.materialFallback()
}
