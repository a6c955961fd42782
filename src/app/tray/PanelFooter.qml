pragma ComponentBehavior: Bound
import QtQuick
import QueltDesign
import VeskShell

// The connection panel's footer, shown when the panel opens from the tray:
// the cinema and quitting.
Rectangle {
    id: footer
    required property ConnectionPanelSource source
    required property panelFonts fonts
    readonly property panelLayout layout: footer.source.layout

    objectName: "footer"
    visible: footer.source.fromMenuBar
    width: parent.width
    height: visible ? footerRow.implicitHeight + 2 * footer.layout.footerVertical : 0
    color: footer.layout.footerShade
    Item {
        id: footerRow
        x: footer.layout.footerSide
        width: parent.width - 2 * footer.layout.footerSide
        height: parent.height
        implicitHeight: cinema.implicitHeight
        TextButton {
            source: footer.source
            fonts: footer.fonts
            id: cinema
            objectName: "openCinema"
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Открыть кинозал")
            font.pixelSize: footer.fonts.callout
            font.weight: Font.Normal
            onPressed: footer.source.openCinema()
        }
        TextButton {
            source: footer.source
            fonts: footer.fonts
            objectName: "quit"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Выйти из Vesk")
            font.pixelSize: footer.fonts.callout
            font.weight: Font.Normal
            onPressed: footer.source.quit()
        }
    }
}
