import QtQuick
import QtQuick.Shapes
import QueltDesign

// A symbol by its platform name, drawn from our own outlines at `size`
// points in `color` (a ".fill" symbol filled too); an unknown name draws
// nothing.
Item {
    id: symbol
    property string name
    property real size: 17
    property int weight: Font.Normal
    property color color: SkyInk.primary

    implicitWidth: size
    implicitHeight: size

    Shape {
        anchors.fill: parent
        antialiasing: true
        layer.enabled: true
        layer.samples: 4
        ShapePath {
            strokeColor: symbol.color
            strokeWidth: SkyLooks.symbolStroke(symbol.size, symbol.weight)
            fillColor: SkyLooks.symbolFilled(symbol.name) ? symbol.color : "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg { path: SkyLooks.symbol(symbol.name, symbol.size) }
        }
    }
}
