pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Shapes
import QueltDesign

// The product's wordmark at a given width: the letters stroked in white with
// their navy shadow, and the gold dots, which glow when lit.
Item {
    id: mark
    property real markWidth: 92
    property bool lit: true
    readonly property veskWordmarkLook look: SkyLooks.wordmark(markWidth, lit)
    readonly property bool effects: GraphicsInfo.api !== GraphicsInfo.Software

    implicitWidth: look.width
    implicitHeight: look.height
    Accessible.role: Accessible.Graphic
    Accessible.ignored: false

    Shape {
        id: letters
        objectName: "wordmarkLetters"
        anchors.fill: parent
        layer.enabled: mark.effects
        layer.effect: SkyShadowEffect {
            verticalOffset: mark.look.letterShadowY
            radius: mark.look.letterShadowRadius
            color: mark.look.letterShadow
        }
        ShapePath {
            strokeColor: SkyInk.sky
            strokeWidth: mark.look.strokeWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg { path: SkyLooks.letters(mark.look.width, mark.look.height) }
        }
    }

    Repeater {
        model: mark.look.dots
        delegate: Item {
            required property point modelData
            x: modelData.x - mark.look.dotDiameter / 2
            y: modelData.y - mark.look.dotDiameter / 2
            width: mark.look.dotDiameter
            height: width
            opacity: mark.look.dotOpacity
            Rectangle {
                id: dot
                objectName: "wordmarkDot"
                anchors.fill: parent
                radius: width / 2
                color: mark.look.gold
                // The glows: circles' Gaussians, drawn exactly; the wide one only when lit.
                SkyDropShadow {
                    ellipse: true
                    blur: mark.look.outerGlowRadius
                    color: mark.look.outerGlow
                }
                SkyDropShadow {
                    ellipse: true
                    blur: mark.look.innerGlowRadius
                    color: mark.look.innerGlow
                }
            }
        }
    }
}
