pragma ComponentBehavior: Bound
import QtQuick
import QueltDesign

// The scan face: viewfinder corners and a light bar that travels down and up,
// placed at every frame from the time alone; still at mid-height under reduce
// motion.
Item {
    id: face
    property bool dimmed: false
    property bool reduceMotion: false
    property real side: 66
    property real now: Date.now()
    readonly property scanLightLook light: reduceMotion ? SkyLooks.scanStill(dimmed) : SkyLooks.scanLight(now, dimmed)
    readonly property real barWidth: side - light.barInset
    readonly property real centreY: side * light.position
    readonly property bool effects: GraphicsInfo.api !== GraphicsInfo.Software

    width: side
    height: side
    enabled: false
    Accessible.ignored: true

    FrameAnimation {
        running: !face.reduceMotion && face.visible
        onTriggered: face.now = Date.now()
    }

    ViewfinderCorners {
        id: corners
        anchors.fill: parent
        strokeWidth: face.light.cornerWidth
        layer.enabled: face.effects
        layer.effect: SkyShadowEffect {
            verticalOffset: face.light.cornerShadowY
            radius: face.light.cornerShadowRadius
            color: face.light.cornerShadow
        }
    }

    // The trail hangs behind the bar: above it while falling, below while rising.
    Rectangle {
        width: face.barWidth - face.light.trailInset
        height: face.light.trailHeight
        x: (face.side - width) / 2
        y: face.centreY - height / 2 + (face.light.falling ? -face.light.trailShift : face.light.trailShift)
        layer.enabled: face.effects
        layer.effect: SkyBlurEffect { blur: face.light.trailBlur }
        gradient: Gradient {
            GradientStop { position: 0; color: face.light.falling ? face.light.clear : face.light.trail }
            GradientStop { position: 1; color: face.light.falling ? face.light.trail : face.light.clear }
        }
    }
    Rectangle {
        objectName: "scanBar"
        width: face.barWidth
        height: face.light.barHeight
        radius: height / 2
        x: (face.side - width) / 2
        y: face.centreY - height / 2
        // Two glows without offset, drawn exactly (a capsule's Gaussian).
        SkyDropShadow {
            cornerRadius: SkyRadius.pill
            blur: face.light.barGlowRadius
            color: face.light.glow1
        }
        SkyDropShadow {
            cornerRadius: SkyRadius.pill
            blur: face.light.barWideGlowRadius
            color: face.light.glow2
        }
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: face.light.barClear }
            GradientStop { position: 0.5; color: face.light.bar }
            GradientStop { position: 1; color: face.light.barClear }
        }
    }
}
