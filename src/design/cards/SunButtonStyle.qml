import QtQuick
import QueltDesign

// A button in the sun style: its label centred in a full-width gold capsule,
// 52 points high, with a gold glow. While pressed the fill lightens to 0.85
// and the button shrinks to 0.98; disabled, it is at half opacity. Pressing
// eases in and out over 0.12 s.
Item {
    id: button
    property string text
    readonly property bool pressed: area.pressed || keyPressed
    property bool keyPressed: false
    signal clicked()

    readonly property skyButtonStyleLook look: SkyCardLooks.sunButton(pressed, enabled)

    implicitWidth: label.implicitWidth + 2 * look.height
    implicitHeight: look.height
    height: look.height
    activeFocusOnTab: true
    opacity: look.opacity
    scale: look.scale
    Behavior on scale { NumberAnimation { duration: button.look.pressDuration; easing: SkyMotion.easeOut } }

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (enabled) button.clicked()
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            button.keyPressed = true
            event.accepted = true
        }
    }
    Keys.onReleased: (event) => {
        if (button.keyPressed && (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter)) {
            button.keyPressed = false
            event.accepted = true
            if (button.enabled) button.clicked()
        }
    }

    Rectangle {
        objectName: "sunCapsule"
        anchors.fill: parent
        radius: height / 2
        color: button.look.fill
        Behavior on color { ColorAnimation { duration: button.look.pressDuration; easing: SkyMotion.easeOut } }
        SkyDropShadow {
            cornerRadius: SkyRadius.pill
            blur: button.look.shadowRadius
            color: button.look.shadow
            offsetY: button.look.shadowY
        }
    }
    SkyFaceText {
        id: label
        anchors.centerIn: parent
        width: Math.min(implicitWidth, button.width - button.height)
        face: SkyFaceKind.Button
        text: button.text
        color: button.look.ink
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
    }
    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: button.clicked()
    }
}
