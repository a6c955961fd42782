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

    // Where shaders draw, the outline becomes triangles with hard edges:
    // drawn four times over into a layer, its edges come out smooth. The
    // software renderer strokes it with an antialiasing painter and must not
    // layer it: Qt 6.4 paints a software layer through an upside-down window,
    // which above one device pixel per point sends every stroke outside the
    // layer's picture, so the symbol vanished at 2x.
    Shape {
        anchors.fill: parent
        antialiasing: true
        layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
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
