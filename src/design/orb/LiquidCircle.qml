import QtQuick
import QueltDesign

// The round glass backing of the icon button: solid with a 0.22 border under
// reduce transparency, else translucent material with a 0.18 border.
Item {
    id: circle
    property bool material: true
    property color fill: "transparent"
    property color border: "transparent"

    SkyMaterial {
        anchors.fill: parent
        cornerRadius: width / 2
        visible: circle.material
    }
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: circle.fill
    }
    SkyInsideBorder {
        anchors.fill: parent
        cornerRadius: width / 2
        lineWidth: 1
        color: circle.border
    }
}
