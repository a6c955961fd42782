import QtQuick
import QueltDesign

// A loading bar: a rounded bar of translucent white, filling the size it is
// given, that fades from 0.14 to 0.07 and back (1.1 s each way) for as long
// as it is shown. Reduce motion is read as it appears: with it on, the bar
// stays at 0.14.
Rectangle {
    id: bone
    property real cornerRadius: 0
    // Set once as the bar appears with motion allowed; never cleared.
    property bool dim: false
    readonly property glassBoneLook look: TimelineLooks.glassBone
    readonly property alias fading: fade.running

    radius: Math.min(cornerRadius, Math.min(width, height) / 2)
    color: look.fill
    opacity: look.fullOpacity
    Accessible.ignored: true

    SequentialAnimation {
        id: fade
        loops: Animation.Infinite
        NumberAnimation { target: bone; property: "opacity"; from: bone.look.fullOpacity; to: bone.look.dimOpacity; duration: bone.look.fadeDuration; easing: SkyMotion.easeInOut }
        NumberAnimation { target: bone; property: "opacity"; from: bone.look.dimOpacity; to: bone.look.fullOpacity; duration: bone.look.fadeDuration; easing: SkyMotion.easeInOut }
    }
    Component.onCompleted: {
        if (bone.SkyEnvironment.reduceMotion) return
        dim = true
        fade.start()
    }
}
