import QtQuick
import QueltDesign

// The orb's pressed look: its label (the children) shrinks about its centre
// while pressed and springs back when let go.
Item {
    property bool pressed: false
    readonly property var pressLook: SkyLooks.orbPress()

    scale: pressed ? pressLook.pressedScale : 1
    Behavior on scale {
        SpringAnimation { spring: pressLook.spring; damping: pressLook.damping; epsilon: pressLook.epsilon }
    }
}
