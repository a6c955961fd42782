pragma ComponentBehavior: Bound
import QtQuick
import QueltDesign

// A picture over its blurred drop shadow, drawn by shaders the build
// compiles. As a layer's effect it takes the layer as `source`; elsewhere
// `source` is a texture provider (an Image, a ShaderEffectSource, a layered
// item) and the effect lies over it at its size. The shadow reaches past the
// item's edges by its blur and offset. Drawn only where shaders draw: under
// the software renderer the layer it belongs to is not enabled.
Item {
    id: effect
    property Item source
    // The shadow's radius in points, as the shadow tokens give it: the
    // deviation of its Gaussian.
    property real radius: 0
    // No shadow until its colour is given.
    property color color: "transparent"
    property real horizontalOffset: 0
    property real verticalOffset: 0

    readonly property real ratio: Screen.devicePixelRatio
    readonly property int taps: SkyEffects.blurTaps(radius, ratio)
    readonly property real spacing: SkyEffects.blurSpacing(radius, ratio)
    // Room for the shadow on every side of the picture.
    readonly property real margin: Math.ceil(SkyEffects.reach(radius) + Math.max(Math.abs(horizontalOffset), Math.abs(verticalOffset)))
    readonly property real outerWidth: width + 2 * margin
    readonly property real outerHeight: height + 2 * margin
    readonly property vector4d frame: Qt.vector4d(margin / outerWidth, margin / outerHeight,
                                                  width / outerWidth, height / outerHeight)

    // The blur's two passes, each kept as a picture of its own: redrawn only
    // when what they blur changes, not on every frame of the window.
    ShaderEffect {
        id: across
        x: -effect.margin
        y: -effect.margin
        width: effect.outerWidth
        height: effect.outerHeight
        visible: false
        property Item source: effect.source
        property vector4d frame: effect.frame
        property vector2d stride: Qt.vector2d(effect.width > 0 ? effect.spacing / effect.width : 0, 0)
        property real taps: effect.taps
        property real clampEdges: 0
        fragmentShader: "qrc:/qt/qml/QueltDesign/shapes/gaussian.frag.qsb"
    }
    ShaderEffectSource {
        id: acrossPicture
        sourceItem: across
        visible: false
    }
    ShaderEffect {
        id: down
        anchors.fill: across
        visible: false
        property Item source: acrossPicture
        property vector4d frame: Qt.vector4d(0, 0, 1, 1)
        property vector2d stride: Qt.vector2d(0, effect.spacing / Math.max(1, effect.outerHeight))
        property real taps: effect.taps
        property real clampEdges: 0
        fragmentShader: "qrc:/qt/qml/QueltDesign/shapes/gaussian.frag.qsb"
    }
    ShaderEffectSource {
        id: downPicture
        sourceItem: down
        visible: false
    }
    ShaderEffect {
        objectName: "shadowed"
        anchors.fill: across
        property Item source: effect.source
        property Item blurred: downPicture
        property vector4d frame: effect.frame
        // Whole points, as a shadow a pixel off its place would look smeared.
        property vector2d shift: Qt.vector2d(Math.round(effect.horizontalOffset) / Math.max(1, effect.outerWidth),
                                             Math.round(effect.verticalOffset) / Math.max(1, effect.outerHeight))
        property color color: effect.color
        fragmentShader: "qrc:/qt/qml/QueltDesign/shapes/shadow.frag.qsb"
    }
}
