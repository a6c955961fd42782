pragma ComponentBehavior: Bound
import QtQuick
import QueltDesign

// The sky's own sun, always on: it rises into place when first shown, then
// breathes, and each tap sends out a gold ripple. Only its size is given; it
// reads dimming and reduce motion from the environment.
Item {
    id: sun
    property real diameter: 120
    readonly property bool reduceMotion: place.reduceMotion
    readonly property bool dimmed: place.dimmed
    property bool risen: false
    property real breath: 0
    property int pulses: 0
    SkySunLookSource {
        id: looks
        risen: sun.risen
        diameter: sun.diameter
    }
    readonly property skySunLook place: looks.look

    width: place.side
    height: place.side
    Accessible.ignored: true
    containmentMask: SkyCircleMask { side: sun.width }

    Item {
        id: stack
        objectName: "sunStack"
        anchors.fill: parent
        scale: sun.place.scale
        opacity: sun.place.opacity
        transform: Translate { id: drop; y: sun.place.y }

        SunGlassGlow {
            anchors.centerIn: parent
            phase: SkyPhase.On
            diameter: sun.diameter
            dimmed: sun.dimmed
            breath: sun.breath
            scale: lookScale
        }
        // A new ring for every tap (see SkyOrbButton for why not a Loader).
        Repeater {
            model: !sun.reduceMotion && sun.pulses > 0 ? [sun.pulses] : []
            delegate: SunRipple {
                anchors.centerIn: parent
                diameter: sun.place.ripple
            }
        }
        SunGlassDisc {
            anchors.centerIn: parent
            phase: SkyPhase.On
            diameter: sun.diameter
            dimmed: sun.dimmed
            breath: sun.breath
            reduceMotion: sun.reduceMotion
            phaseDuration: 0
        }
    }

    MouseArea {
        anchors.fill: parent
        containmentMask: parent.containmentMask
        onClicked: sun.pulses++
    }

    function rise() {
        if (reduceMotion) {
            riseEase.start()
        } else {
            riseSpring.start()
            breatheLater.start()
        }
    }
    Component.onCompleted: rise()

    // The rise animates from the unrisen placement to the risen one.
    ParallelAnimation {
        id: riseSpring
        SpringAnimation { target: stack; property: "scale"; from: sun.place.scale; to: 1; spring: sun.place.riseSpring; damping: sun.place.riseDamping; epsilon: sun.place.epsilon }
        SpringAnimation { target: stack; property: "opacity"; from: 0; to: 1; spring: sun.place.riseSpring; damping: sun.place.riseDamping; epsilon: sun.place.epsilon }
        SpringAnimation { target: drop; property: "y"; from: sun.place.y; to: 0; spring: sun.place.riseSpring; damping: sun.place.riseDamping; epsilon: 0.05 }
        onFinished: sun.risen = true
    }
    ParallelAnimation {
        id: riseEase
        NumberAnimation { target: stack; property: "scale"; from: sun.place.scale; to: 1; duration: sun.place.riseDuration; easing: SkyMotion.easeOut }
        NumberAnimation { target: stack; property: "opacity"; from: 0; to: 1; duration: sun.place.riseDuration; easing: SkyMotion.easeOut }
        onFinished: sun.risen = true
    }
    SequentialAnimation {
        id: breatheLater
        PauseAnimation { duration: sun.place.breatheDelay }
        SequentialAnimation {
            loops: Animation.Infinite
            NumberAnimation { target: sun; property: "breath"; from: 0; to: 1; duration: sun.place.breatheDuration; easing: SkyMotion.easeInOut }
            NumberAnimation { target: sun; property: "breath"; from: 1; to: 0; duration: sun.place.breatheDuration; easing: SkyMotion.easeInOut }
        }
    }
}
