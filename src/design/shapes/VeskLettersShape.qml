import QtQuick
import QtQuick.Shapes
import QueltDesign

// The letters (or, with `part` 0 to 3, one letter) fitted into the item,
// stroked as the caller asks.
Shape {
    id: shape
    property int part: -1
    property color strokeColor: SkyInk.sky
    property real strokeWidth: 2

    ShapePath {
        strokeColor: shape.strokeColor
        strokeWidth: shape.strokeWidth
        fillColor: "transparent"
        capStyle: ShapePath.RoundCap
        joinStyle: ShapePath.RoundJoin
        PathSvg {
            path: shape.part < 0 ? SkyLooks.letters(shape.width, shape.height)
                                 : SkyLooks.letter(shape.part, shape.width, shape.height)
        }
    }
}
