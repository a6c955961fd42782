pragma ComponentBehavior: Bound
import QtQuick
import QueltDesign
import VeskShell

// A plain text button of the setup line, the setup screen and the
// footer: clicked, or Space or Return while it has the focus.
Text {
    id: textButton
    required property ConnectionPanelSource source
    required property panelFonts fonts
    signal pressed()
    activeFocusOnTab: enabled && visible
    opacity: enabled ? 1 : textButton.source.layout.disabledOpacity
    color: SkyInk.secondary
    font.pixelSize: textButton.fonts.caption
    font.weight: Font.DemiBold
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (enabled) textButton.pressed()
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            if (!event.isAutoRepeat && textButton.enabled)
                textButton.pressed()
        }
    }
    MouseArea {
        anchors.fill: parent
        anchors.margins: -4
        onClicked: textButton.pressed()
    }
}
