// The animated sky behind the application's pages: the painted sky, the
// washes of its mode and, with increased contrast, a darker veil. Pass
// `skyState` and `mode`; everything else comes from the environment
// (colour scheme, reduce motion, increased contrast, still) and the
// application's state. Decoration only: nothing here takes input.
import QtQuick
import QueltDesign

Item {
    id: root

    property alias skyState: canvas.skyState
    property alias mode: canvas.mode
    // The scene is active while the application is (a test may set it).
    property bool sceneActive: canvas.applicationActive
    readonly property alias paused: canvas.paused
    readonly property alias frameCount: canvas.frameCount

    Accessible.ignored: true

    SkyCanvas {
        id: canvas
        objectName: "skyCanvas"
        anchors.fill: parent
        darkScheme: root.SkyEnvironment.colorScheme === SkyColorSchemeKind.Dark
        reduceMotion: root.SkyEnvironment.reduceMotion
        still: root.SkyEnvironment.still
        sceneActive: root.sceneActive
    }

    FrameAnimation {
        running: !canvas.paused || canvas.fading
        onTriggered: canvas.tick()
    }

    // Ambient: the dusk wash, then navy from the centre down.
    Rectangle {
        anchors.fill: parent
        visible: canvas.navyFromCentre
        color: canvas.dusk
        opacity: canvas.duskWash
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: parent.height / 2
        visible: canvas.navyFromCentre
        gradient: Gradient {
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: canvas.navyCentre }
        }
    }
    // Full: the navy shade over the lower part.
    Rectangle {
        anchors.fill: parent
        visible: canvas.navyShade
        gradient: Gradient {
            GradientStop { position: 0.55; color: "transparent" }
            GradientStop { position: 1; color: canvas.navyLow }
        }
    }
    Rectangle {
        anchors.fill: parent
        visible: root.SkyEnvironment.increasedContrast
        gradient: Gradient {
            GradientStop { position: 0; color: canvas.veilTop }
            GradientStop { position: 1; color: canvas.veilBottom }
        }
    }
}
