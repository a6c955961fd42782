import QtQuick
import QueltDesign

// A full-width row with the caller's label (the children) and a switch. It
// shows `isOn` as given; a click anywhere in it emits `action(!isOn)` and the
// switch moves only when the owner passes the new value back.
RowPressStyle {
    id: row
    property bool isOn: false
    // What assistive technology reads as the row's label.
    property string labelText
    default property alias label: labelHolder.data
    signal action(bool value)

    implicitHeight: Math.max(labelHolder.implicitHeight, switchLook.implicitHeight) + 2 * rowLook.verticalInset
    implicitWidth: labelHolder.implicitWidth + rowLook.spacing + switchLook.implicitWidth

    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: isOn
    Accessible.name: labelText
    Accessible.description: isOn ? SkyLooks.text("включено") : SkyLooks.text("выключено")
    Accessible.onToggleAction: if (enabled) row.action(!row.isOn)
    onClicked: row.action(!row.isOn)

    Item {
        id: labelHolder
        objectName: "labelHolder"
        x: 0
        width: row.width - row.rowLook.spacing - switchLook.width
        implicitHeight: childrenRect.height
        height: implicitHeight
        anchors.verticalCenter: parent.verticalCenter
    }
    SwitchLook {
        id: switchLook
        objectName: "switchLook"
        isOn: row.isOn
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
    }
}
