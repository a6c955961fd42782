import QtQuick
import QueltDesign

// A round glass button showing one symbol: a 40-point circle in a 44-point
// square that takes the clicks. Faded to 0.35 when disabled.
Item {
    id: button
    property string symbol
    property string label
    signal clicked()

    GlassIconButtonLookSource {
        id: looks
        isEnabled: button.enabled
    }
    readonly property glassIconButtonLook look: looks.look

    implicitWidth: look.hit
    implicitHeight: look.hit
    opacity: look.opacity
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: if (enabled) button.clicked()
    Keys.onSpacePressed: if (enabled) button.clicked()
    Keys.onReturnPressed: if (enabled) button.clicked()

    LiquidCircle {
        anchors.centerIn: parent
        width: button.look.circle
        height: button.look.circle
        fill: button.look.fill
        border: button.look.border
        material: button.look.material
        SkySymbol {
            anchors.centerIn: parent
            name: button.symbol
            size: button.look.iconSize
            weight: button.look.iconWeight
            color: button.look.ink
        }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: button.clicked()
    }
}
