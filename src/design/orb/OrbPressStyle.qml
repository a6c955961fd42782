import QtQuick
import QueltDesign

// The orb's pressed look: its label (the children) shrinks about its centre
// while pressed and springs back when let go.
Item {
    id: press
    property bool pressed: false
    readonly property orbPressLook pressLook: SkyLooks.orbPress

    scale: pressed ? pressLook.pressedScale : 1
    Behavior on scale {
        SpringAnimation { spring: press.pressLook.spring; damping: press.pressLook.damping; epsilon: press.pressLook.epsilon }
    }
}
