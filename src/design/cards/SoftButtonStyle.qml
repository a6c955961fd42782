import QtQuick
import QueltDesign

// A button in the soft style: its label centred in a full-width translucent
// capsule, 50 points high, with a thin light border. While pressed it is at
// 0.7 opacity (enabled or not); disabled and not pressed, at half. Pressing
// eases in and out over 0.12 s.
Item {
    id: button
    property string text
    readonly property bool pressed: area.pressed || keyPressed
    property bool keyPressed: false
    signal clicked()

    readonly property skyButtonStyleLook look: SkyCardLooks.softButton(pressed, enabled)

    implicitWidth: label.implicitWidth + 2 * look.height
    implicitHeight: look.height
    height: look.height
    activeFocusOnTab: true
    opacity: look.opacity
    Behavior on opacity { NumberAnimation { duration: button.look.pressDuration; easing: SkyMotion.easeOut } }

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

    SkyMaterial {
        anchors.fill: parent
        cornerRadius: SkyRadius.pill
    }
    Rectangle {
        objectName: "softCapsule"
        anchors.fill: parent
        radius: height / 2
        color: button.look.fill
    }
    SkyInsideBorder {
        anchors.fill: parent
        cornerRadius: SkyRadius.pill
        lineWidth: button.look.borderWidth
        color: button.look.border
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
