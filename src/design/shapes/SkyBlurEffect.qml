pragma ComponentBehavior: Bound
import QtQuick
import QueltDesign

// A picture blurred, kept where a mask covers it, and at a saturation between
// grey (0) and its own colour (1); drawn by shaders the build compiles. As a
// layer's effect it takes the layer as `source`; elsewhere `source` is a
// texture provider (an Image, a ShaderEffectSource, a layered item) and the
// effect lies over it at its size. Drawn only where shaders draw: under the
// software renderer the layer it belongs to is not enabled.
Item {
    id: effect
    property Item source
    // The Gaussian's deviation, in points; 0 leaves the picture sharp.
    property real blur: 0
    // Clear beyond the picture's edges, so the blur spreads past them; or
    // the edges' own pixels go on, and the blur stays within the item.
    property bool spreads: true
    // Any item the size of this one; its coverage is what is kept. None
    // keeps the whole picture.
    property Item mask: null
    property real saturation: 1

    readonly property real ratio: Screen.devicePixelRatio
    readonly property int taps: SkyEffects.blurTaps(blur, ratio)
    readonly property real spacing: SkyEffects.blurSpacing(blur, ratio)
    readonly property real margin: spreads && taps > 0 ? Math.ceil(SkyEffects.reach(blur)) : 0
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
        clampEdges: !effect.spreads
    }
    ShaderEffectSource {
        id: maskPicture
        sourceItem: effect.mask
        visible: false
    }
    ShaderEffect {
        objectName: "blurred"
        anchors.fill: passes
        property Item source: effect.taps > 0 ? passes.blurred : effect.source
        property Item mask: effect.mask ? maskPicture : effect.source
        property vector4d frame: effect.frame
        property real masked: effect.mask ? 1 : 0
        property real saturation: effect.saturation
        fragmentShader: "qrc:/qt/qml/QueltDesign/shapes/mask.frag.qsb"
    }
}
