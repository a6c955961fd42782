import QtQuick
import QueltDesign

// The glass surface panels sit on. Its children are the content; size the
// surface as the content needs. Navy in every appearance; solid under reduce
// transparency, a deeper tint under increased contrast, a shadow when raised.
Item {
    id: glass
    property real cornerRadius: 18
    property bool isRaised: false
    default property alias content: holder.data
    SkyGlassLookSource {
        id: looks
        isRaised: glass.isRaised
    }
    readonly property skyGlassLook look: looks.look

    SkyDropShadow {
        objectName: "glassShadow"
        cornerRadius: glass.cornerRadius
        blur: glass.look.shadowRadius
        color: glass.look.shadow
        offsetY: glass.look.shadowY
    }
    SkyMaterial {
        objectName: "glassMaterial"
        anchors.fill: parent
        cornerRadius: glass.cornerRadius
        visible: glass.look.material
    }
    Rectangle {
        objectName: "glassFill"
        anchors.fill: parent
        radius: Math.min(glass.cornerRadius, Math.min(width, height) / 2)
        color: glass.look.fill
    }
    // The content is kept inside the surface (its box; the rounded corners
    // themselves are left to the content's padding).
    Item {
        id: holder
        anchors.fill: parent
        clip: true
    }
    SkyInsideBorder {
        anchors.fill: parent
        cornerRadius: glass.cornerRadius
        lineWidth: glass.look.borderWidth
        gradient: true
        color0: glass.look.border0
        color1: glass.look.border1
        color2: glass.look.border2
    }
}
