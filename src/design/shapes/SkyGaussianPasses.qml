pragma ComponentBehavior: Bound
import QtQuick

// The Gaussian's two passes over `source`, across then down, for the blur
// and shadow effects: each kept as a picture of its own, redrawn only when
// what they blur changes, not on every frame of the window. Laid over the
// effect with its margins; `frame` places the source within it. `blurred`
// is the result: without taps the picture unblurred where `sharpToo` asks
// for it (a shadow of radius 0), otherwise none.
Item {
    id: passes
    property Item source
    property vector4d frame
    // The width in points that the source's texture spans.
    property real sourceWidth
    property int taps
    property real spacing
    // The edges' own pixels go on past them; otherwise it is clear there.
    property bool clampEdges: false
    property bool sharpToo: false
    readonly property bool drawn: taps > 0 || sharpToo
    readonly property Item blurred: drawn ? downPicture : null

    ShaderEffect {
        id: across
        anchors.fill: parent
        visible: false
        property Item source: passes.source
        property vector4d frame: passes.frame
        property vector2d stride: Qt.vector2d(passes.sourceWidth > 0 ? passes.spacing / passes.sourceWidth : 0, 0)
        property real taps: passes.taps
        property real clampEdges: passes.clampEdges ? 1 : 0
        fragmentShader: "qrc:/qt/qml/QueltDesign/shapes/gaussian.frag.qsb"
    }
    ShaderEffectSource {
        id: acrossPicture
        sourceItem: passes.drawn ? across : null
        visible: false
    }
    ShaderEffect {
        id: down
        anchors.fill: parent
        visible: false
        property Item source: acrossPicture
        property vector4d frame: Qt.vector4d(0, 0, 1, 1)
        property vector2d stride: Qt.vector2d(0, passes.spacing / Math.max(1, passes.height))
        property real taps: passes.taps
        property real clampEdges: passes.clampEdges ? 1 : 0
        fragmentShader: "qrc:/qt/qml/QueltDesign/shapes/gaussian.frag.qsb"
    }
    ShaderEffectSource {
        id: downPicture
        sourceItem: passes.drawn ? down : null
        visible: false
    }
}
