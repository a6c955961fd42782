import QtQuick
import QtQuick.Shapes
import QueltDesign

// The four corner brackets of a viewfinder, stroked with round caps and joins
// in the item's square.
Shape {
    id: corners
    property color strokeColor: SkyInk.primary
    property real strokeWidth: 1

    ShapePath {
        strokeColor: corners.strokeColor
        strokeWidth: corners.strokeWidth
        fillColor: "transparent"
        capStyle: ShapePath.RoundCap
        joinStyle: ShapePath.RoundJoin
        PathSvg { path: SkyLooks.viewfinder(corners.width) }
    }
}
