import QtQuick
import QueltDesign

// A row that is one button: its content (the children) dims to 0.6 while
// pressed and comes back over 0.12 s, whatever the reduce-motion setting.
// Inside a disabled container it does not fire.
Item {
    id: row
    readonly property bool pressed: area.pressed || keyPressed
    property bool keyPressed: false
    default property alias content: holder.data
    readonly property switchRowLook rowLook: SkyLooks.switchRow
    signal clicked()

    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.onPressAction: if (enabled) row.clicked()

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            keyPressed = true
            event.accepted = true
        }
    }
    Keys.onReleased: (event) => {
        if (keyPressed && (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter)) {
            keyPressed = false
            event.accepted = true
            if (enabled) row.clicked()
        }
    }

    Item {
        id: holder
        objectName: "pressContent"
        anchors.fill: parent
        opacity: SkyLooks.rowPressOpacity(row.pressed)
        Behavior on opacity { NumberAnimation { duration: row.rowLook.pressDuration; easing: SkyMotion.easeOut } }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: row.clicked()
    }
}
