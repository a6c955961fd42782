import QtQuick
import QueltDesign

// A gold ring that grows to 1.55 times its size while thinning and fading
// out, once, when it first shows. To play it again, make a new one.
Item {
    id: ripple
    property real diameter: 208
    property bool run: false
    readonly property sunRippleLook look: SkyLooks.ripple(run)
    readonly property sunRippleLook rest: SkyLooks.ripple(false)
    readonly property sunRippleLook done: SkyLooks.ripple(true)
    property real lineWidth: rest.lineWidth

    width: diameter
    height: diameter
    enabled: false

    // Stroked on its path: half the line inside the circle, half outside.
    Rectangle {
        id: ring
        anchors.centerIn: parent
        width: ripple.diameter + ripple.lineWidth
        height: width
        radius: width / 2
        color: "transparent"
        border.color: ripple.look.color
        border.width: ripple.lineWidth
        scale: ripple.rest.scale
        opacity: ripple.rest.opacity
    }

    ParallelAnimation {
        id: play
        NumberAnimation { target: ripple; property: "lineWidth"; to: ripple.done.lineWidth; duration: ripple.look.duration; easing: SkyMotion.easeOut }
        NumberAnimation { target: ring; property: "scale"; to: ripple.done.scale; duration: ripple.look.duration; easing: SkyMotion.easeOut }
        NumberAnimation { target: ring; property: "opacity"; to: ripple.done.opacity; duration: ripple.look.duration; easing: SkyMotion.easeOut }
    }
    Component.onCompleted: {
        run = true
        play.start()
    }
}
