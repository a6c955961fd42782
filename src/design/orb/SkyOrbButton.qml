pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Shapes
import QueltDesign

// The power orb: a glass sun with a glow, a ring and a face, showing the phase
// SkyPhase.Off, Busy or On. A pure view: `action` is emitted when it is pressed
// (click, or Space/Return while focused); it never fires when disabled. Only
// the circle inscribed in its 262-point box takes clicks.
Item {
    id: orb
    property int phase: SkyPhase.Off
    property bool isFailed: false
    property int face: SkyOrbFace.Power
    // While paused (not on screen) no loop runs: the orb asks for no frame
    // and goes on from where it stood.
    property bool paused: false
    signal action()

    // From the environment (reduce motion, dimmed), as the look was made for.
    readonly property bool reduceMotion: look.reduceMotion
    readonly property bool dimmed: look.dimmed
    SkyOrbLookSource {
        id: looks
        phase: orb.phase
    }
    readonly property skyOrbLook look: looks.look
    readonly property bool effects: GraphicsInfo.api !== GraphicsInfo.Software
    readonly property bool pressed: area.pressed || keyPressed
    property bool keyPressed: false

    // View state: kept while the orb lives, fresh for a new orb.
    property real spin: 0
    property bool breathes: false
    // The breath as the layers take it, in steps a few times a second (no
    // animation asks for every frame): the swelling is a few pixels over a
    // swing, so the steps do not show.
    readonly property real breath: breathing.value
    property int ripple: 0
    property int shownPhase: SkyPhase.Off   // the phase before a change (set once created)

    implicitWidth: look.frame
    implicitHeight: look.frame
    opacity: enabled ? 1 : look.disabledOpacity
    activeFocusOnTab: true
    containmentMask: hitCircle

    Accessible.role: Accessible.Button
    Accessible.name: SkyLooks.orbLabel(orb.face)
    Accessible.description: SkyLooks.orbValue(orb.face, orb.phase)
    Accessible.onPressAction: if (enabled) orb.action()

    SkyCircleMask {
        id: hitCircle
        side: orb.width
    }

    onPhaseChanged: {
        ripple = SkyLooks.nextRipple(shownPhase, phase, ripple)
        shownPhase = phase
    }
    // Only on appearance: a later change of reduce motion leaves these as they are.
    Component.onCompleted: {
        shownPhase = phase
        if (!reduceMotion) {
            spinLoop.start()
            breathes = true
        }
    }

    // Both loops run on from appearance, paused while what they move is not
    // on screen: the busy arc turns only while it shows, and the sun, its
    // ember and its glow breathe only while on. A paused loop asks for no
    // frame, so an orb at rest costs nothing; it goes on from where it stood.
    NumberAnimation {
        id: spinLoop
        target: orb; property: "spin"
        from: 0; to: 360
        duration: orb.look.spinDuration
        loops: Animation.Infinite
        paused: running && (orb.paused || busyArc.opacity <= 0)
    }
    SkyBreathClock {
        id: breathing
        swing: orb.look.breatheDuration
        running: orb.breathes && !orb.paused && (orb.phase === SkyPhase.On || glow.opacity > 0)
    }

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            keyPressed = true
            event.accepted = true
        }
    }
    Keys.onReleased: (event) => {
        if (keyPressed && (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter)) {
            keyPressed = false
            event.accepted = true
            if (enabled) orb.action()
        }
    }

    OrbPressStyle {
        id: label
        objectName: "orbLabel"
        anchors.fill: parent
        pressed: orb.pressed
        // Failed: the whole orb at 30 % saturation.
        layer.enabled: orb.isFailed && orb.effects
        layer.effect: SkyBlurEffect { saturation: orb.look.failedSaturation }

        SunGlassGlow {
            id: glow
            objectName: "orbGlow"
            anchors.centerIn: parent
            phase: orb.phase
            diameter: orb.look.diameter
            dimmed: orb.dimmed
            breath: orb.breath
            scale: lookScale
            opacity: lookOpacity
            Behavior on opacity { NumberAnimation { duration: orb.look.phaseDuration; easing: SkyMotion.easeInOut } }
        }

        // One ripple per ripple count: a new count makes a new ring that plays
        // once. A Repeater, not a Loader: Qt 6.4's Loader refuses to make the
        // components of a file whose components are bound to it.
        Repeater {
            objectName: "orbRipple"
            model: SkyLooks.showsRipple(orb.ripple, orb.reduceMotion) ? [orb.ripple] : []
            delegate: SunRipple {
                anchors.centerIn: parent
                diameter: orb.look.ringBox
            }
        }

        Item {
            id: ring
            anchors.centerIn: parent
            width: orb.look.ringBox
            height: orb.look.ringBox
            enabled: false

            Shape {
                objectName: "track"
                anchors.fill: parent
                ShapePath {
                    strokeColor: orb.look.trackColor
                    strokeWidth: orb.look.trackWidth
                    fillColor: "transparent"
                    PathAngleArc {
                        centerX: ring.width / 2; centerY: ring.height / 2
                        radiusX: (ring.width - orb.look.trackWidth) / 2
                        radiusY: radiusX
                        startAngle: 0; sweepAngle: 360
                    }
                }
            }
            Shape {
                id: busyArc
                objectName: "busyArc"
                anchors.fill: parent
                rotation: orb.spin
                opacity: orb.look.busyArcOpacity
                Behavior on opacity { NumberAnimation { duration: orb.look.phaseDuration; easing: SkyMotion.easeInOut } }
                layer.enabled: orb.effects && opacity > 0
                layer.effect: SkyShadowEffect {
                    radius: orb.look.busyArcShadowRadius
                    color: orb.look.busyArcShadow
                }
                ShapePath {
                    strokeWidth: -1
                    strokeColor: "transparent"
                    fillGradient: ConicalGradient {
                        centerX: ring.width / 2; centerY: ring.height / 2
                        angle: 0
                        GradientStop { position: orb.look.busyArcStop0; color: orb.look.busyArcColor0 }
                        GradientStop { position: orb.look.busyArcStop1; color: orb.look.busyArcColor1 }
                        GradientStop { position: orb.look.busyArcStop2; color: orb.look.busyArcColor2 }
                        GradientStop { position: orb.look.busyArcStop3; color: orb.look.busyArcColor3 }
                    }
                    PathSvg { path: SkyLooks.busyArc(ring.width, orb.look.busyArcWidth, orb.look.busyArcSweep) }
                }
            }
            Shape {
                id: onRing
                objectName: "onRing"
                anchors.fill: parent
                opacity: orb.look.onRingOpacity
                property real trim: orb.look.onRingTrim
                Behavior on opacity { NumberAnimation { duration: orb.look.phaseDuration; easing: SkyMotion.easeInOut } }
                Behavior on trim { NumberAnimation { duration: orb.look.phaseDuration; easing: SkyMotion.easeInOut } }
                layer.enabled: orb.effects && opacity > 0
                layer.effect: SkyShadowEffect {
                    radius: orb.look.onRingShadowRadius
                    color: orb.look.onRingShadow
                }
                ShapePath {
                    strokeColor: orb.look.onRingColor
                    strokeWidth: orb.look.onRingWidth
                    fillColor: "transparent"
                    capStyle: ShapePath.RoundCap
                    PathAngleArc {
                        centerX: ring.width / 2; centerY: ring.height / 2
                        radiusX: ring.width / 2; radiusY: ring.width / 2
                        startAngle: -90
                        sweepAngle: 360 * onRing.trim
                    }
                }
            }
        }

        SunGlassDisc {
            objectName: "orbDisc"
            anchors.centerIn: parent
            phase: orb.phase
            diameter: orb.look.diameter
            dimmed: orb.dimmed
            breath: orb.breath
            reduceMotion: orb.reduceMotion
            phaseDuration: orb.look.phaseDuration
        }

        SkySymbol {
            id: glyph
            objectName: "powerGlyph"
            visible: orb.face === SkyOrbFace.Power
            anchors.centerIn: parent
            name: "power"
            size: orb.look.glyphSize
            weight: Font.Normal
            color: orb.look.glyphColor
            enabled: false
            Accessible.ignored: true
            // Colour and shadow change together when lit changes.
            property color shadowColor: orb.look.glyphShadow
            Behavior on color { ColorAnimation { duration: orb.look.glyphDuration; easing: SkyMotion.easeOut } }
            Behavior on shadowColor { ColorAnimation { duration: orb.look.glyphDuration; easing: SkyMotion.easeOut } }
            layer.enabled: orb.effects
            layer.effect: SkyShadowEffect {
                verticalOffset: orb.look.glyphShadowY
                radius: orb.look.glyphShadowRadius
                color: glyph.shadowColor
            }
            SequentialAnimation on opacity {
                running: orb.look.glyphPulses && !orb.paused
                loops: Animation.Infinite
                onRunningChanged: if (!running) glyph.opacity = 1
                NumberAnimation { to: orb.look.pulseLow; duration: orb.look.pulseDuration; easing: SkyMotion.pulse }
                NumberAnimation { to: 1; duration: orb.look.pulseDuration; easing: SkyMotion.pulse }
            }
        }

        Repeater {
            model: orb.face === SkyOrbFace.Scan ? 1 : 0
            delegate: ScanFace {
                anchors.centerIn: parent
                side: orb.look.scanSide
                dimmed: orb.dimmed
                reduceMotion: orb.reduceMotion
            }
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        containmentMask: hitCircle
        onClicked: orb.action()
    }
}
