import QtQuick
import QueltDesign

// A panel's action button: a full-width gold capsule with dark ink, or when
// quiet a glass capsule with light ink. It takes all the width it is given and
// is at least 52 points tall; a long label wraps onto centred lines.
Item {
    id: button
    property string text
    property string icon           // a symbol name, shown beside the title
    property bool isQuiet: false
    property bool glow: false
    readonly property bool pressed: area.pressed || keyPressed
    property bool keyPressed: false
    signal clicked()

    GoldButtonLookSource {
        id: looks
        isQuiet: button.isQuiet
        glow: button.glow
        isEnabled: button.enabled
        isPressed: button.pressed
    }
    readonly property goldButtonLook look: looks.look

    implicitWidth: label.implicitWidth + 2 * look.horizontalPadding
    implicitHeight: Math.max(look.minimumHeight, label.implicitHeight + 2 * look.verticalPadding)
    activeFocusOnTab: true
    // A change of enabled is drawn at once; only pressing eases (below).
    opacity: look.enabledOpacity

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (enabled) button.clicked()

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
            if (enabled) button.clicked()
        }
    }

    Item {
        id: body
        objectName: "goldBody"
        anchors.fill: parent
        scale: button.look.scale
        opacity: button.look.pressOpacity
        Behavior on scale { NumberAnimation { duration: button.look.pressDuration; easing: SkyMotion.easeOut } }
        Behavior on opacity { NumberAnimation { duration: button.look.pressDuration; easing: SkyMotion.easeOut } }

        SkyDropShadow {
            cornerRadius: SkyRadius.pill
            blur: button.look.shadowRadius
            color: button.look.shadow
            offsetY: button.look.shadowY
        }
        SkyMaterial {
            anchors.fill: parent
            cornerRadius: SkyRadius.pill
            visible: button.look.material
        }
        Rectangle {
            objectName: "capsule"
            anchors.fill: parent
            radius: height / 2
            color: button.look.fill
        }
        SkyInsideBorder {
            anchors.fill: parent
            cornerRadius: SkyRadius.pill
            lineWidth: button.look.borderWidth
            color: button.look.border
        }
        Row {
            id: label
            anchors.centerIn: parent
            width: Math.min(implicitWidth, button.width - 2 * button.look.horizontalPadding)
            spacing: SkySpace.s8
            SkySymbol {
                id: iconView
                anchors.verticalCenter: parent.verticalCenter
                visible: button.icon.length > 0 && button.look.showsIcon
                name: button.icon
                size: title.font.pixelSize
                weight: Font.DemiBold
                color: button.look.ink
            }
            SkyFaceText {
                id: title
                face: SkyFaceKind.Button
                text: button.text
                color: button.look.ink
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                width: Math.min(implicitWidth, button.width - 2 * button.look.horizontalPadding
                                - (iconView.visible ? iconView.width + label.spacing : 0))
            }
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: button.clicked()
    }
}
