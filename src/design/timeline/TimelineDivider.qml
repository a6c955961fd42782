import QtQuick
import QueltDesign

// The hairline between two timeline rows: one device pixel high, starting
// under the rows' text column (`showsTime`: the rows have a time column).
Item {
    id: divider
    property bool showsTime: true
    readonly property timelineDividerLook look: TimelineLooks.divider(showsTime, Screen.devicePixelRatio)

    width: parent ? parent.width : implicitWidth
    implicitWidth: look.leadingInset + look.trailingInset
    implicitHeight: look.height
    Accessible.ignored: true

    Rectangle {
        objectName: "dividerLine"
        x: divider.look.leadingInset
        width: Math.max(0, divider.width - divider.look.leadingInset - divider.look.trailingInset)
        height: divider.look.height
        color: divider.look.color
    }
}
