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

    SkyGaussianPasses {
        id: passes
        x: -effect.margin
        y: -effect.margin
        width: effect.outerWidth
        height: effect.outerHeight
        source: effect.source
        frame: effect.frame
        sourceWidth: effect.width
        taps: effect.taps
        spacing: effect.spacing
        sharpToo: true
    }
    ShaderEffect {
        objectName: "shadowed"
        anchors.fill: passes
        property Item source: effect.source
        property Item blurred: passes.blurred
        property vector4d frame: effect.frame
        // Whole points, as a shadow a pixel off its place would look smeared.
        property vector2d shift: Qt.vector2d(Math.round(effect.horizontalOffset) / Math.max(1, effect.outerWidth),
                                             Math.round(effect.verticalOffset) / Math.max(1, effect.outerHeight))
        property color color: effect.color
        fragmentShader: "qrc:/qt/qml/QueltDesign/shapes/shadow.frag.qsb"
    }
}
