pragma ComponentBehavior: Bound
import QtQuick
import QueltDesign

// The placeholder shown while content loads: a rounded block in a quiet
// palette colour with a soft highlight band that sweeps across it, leading to
// trailing edge, every 1.3 s. Under reduce motion it is a plain block; a band
// that comes back later rests before the leading edge until the block is
// shown anew. It fills the size it is given.
Item {
    id: block
    property real cornerRadius: 0
    property bool run: false

    SkeletonLookSource {
        id: looks
        blockWidth: block.width
    }
    readonly property skeletonLook look: looks.look
    readonly property real shapeRadius: Math.min(cornerRadius, Math.min(width, height) / 2)
    readonly property bool effects: GraphicsInfo.api !== GraphicsInfo.Software

    Accessible.ignored: true
    enabled: false

    Rectangle {
        id: shape
        objectName: "skeletonBase"
        anchors.fill: parent
        radius: block.shapeRadius
        color: block.look.base
    }
    Item {
        id: bandClip
        anchors.fill: parent
        clip: true
        visible: block.look.sweeps
        layer.enabled: block.effects && visible
        layer.effect: SkyBlurEffect { mask: shape }
        Rectangle {
            id: band
            objectName: "skeletonBand"
            width: block.look.bandWidth
            height: block.height
            x: block.look.restX
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: block.look.bandClear }
                GradientStop { position: 0.5; color: block.look.bandWhite }
                GradientStop { position: 1; color: block.look.bandClear }
            }
        }
    }
    NumberAnimation {
        id: sweep
        target: band
        property: "x"
        from: block.look.restX
        to: block.look.sweptX
        duration: block.look.sweepDuration
        loops: Animation.Infinite
    }
    Component.onCompleted: {
        if (look.sweeps) {
            run = true
            sweep.start()
        }
    }
}
