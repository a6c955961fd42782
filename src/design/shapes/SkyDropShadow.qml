import QtQuick
import QueltDesign

// A blurred drop shadow of the parent's shape (rounded rectangle, capsule or
// circle), drawn behind it. Put it first among the parent's children.
SkyShapeShadow {
    id: shadow
    property real offsetX: 0
    property real offsetY: 0

    shapeWidth: parent ? parent.width : 0
    shapeHeight: parent ? parent.height : 0
    x: offsetX - reach
    y: offsetY - reach
    width: shapeWidth + 2 * reach
    height: shapeHeight + 2 * reach
    visible: color.a > 0
    z: -1
}
