import QtQuick
import QtQuick.Shapes
import QueltDesign

// A line `lineWidth` wide lying inside the edge of a rounded rectangle (a
// band filled between the outline and the outline inset by the width), in one
// colour or a top-leading to bottom-trailing gradient of three colours.
Shape {
    id: border
    property real cornerRadius: 0
    property real lineWidth: 1
    property color color: "transparent"
    property bool gradient: false
    property color color0: color
    property color color1: color
    property color color2: color

    ShapePath {
        strokeWidth: -1
        strokeColor: "transparent"
        fillRule: ShapePath.OddEvenFill
        fillGradient: LinearGradient {
            x1: 0; y1: 0
            x2: border.width; y2: border.height
            GradientStop { position: 0; color: border.gradient ? border.color0 : border.color }
            GradientStop { position: 0.5; color: border.gradient ? border.color1 : border.color }
            GradientStop { position: 1; color: border.gradient ? border.color2 : border.color }
        }
        PathSvg { path: SkyLooks.insideBorder(border.width, border.height, border.cornerRadius, border.lineWidth) }
    }
}
