import QtQuick
import QueltDesign

// The drawn on/off switch: a 51 x 31 capsule, gold when on, with a white knob
// at its trailing end when on and its leading end when off. New values spring
// into place, or jump there under reduce motion.
Item {
    id: look
    property bool isOn: false
    SkySwitchLookSource {
        id: looks
        isOn: look.isOn
    }
    readonly property skySwitchLook values: looks.look

    implicitWidth: values.trackWidth
    implicitHeight: values.trackHeight
    Accessible.ignored: true

    Rectangle {
        objectName: "track"
        anchors.fill: parent
        radius: height / 2
        color: look.values.track
        Behavior on color {
            enabled: look.values.animates
            ColorAnimation { duration: look.values.trackDuration; easing: SkyMotion.springFade }
        }
    }
    Item {
        id: knob
        objectName: "knob"
        x: look.values.knobX
        y: look.values.knobY
        width: look.values.knob
        height: look.values.knob
        Behavior on x {
            enabled: look.values.animates
            SpringAnimation {
                spring: look.values.spring
                damping: look.values.damping
                mass: look.values.mass
                epsilon: look.values.epsilon
            }
        }
        SkyDropShadow {
            ellipse: true
            blur: look.values.knobShadowRadius
            color: look.values.knobShadow
            offsetY: look.values.knobShadowY
        }
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: look.values.knobColor
        }
    }
}
