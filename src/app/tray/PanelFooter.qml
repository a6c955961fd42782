pragma ComponentBehavior: Bound
import QtQuick
import QueltDesign
import VeskShell

// The connection panel's footer, shown when the panel opens from the tray:
// the cinema and quitting.
Rectangle {
    id: footer
    required property ConnectionPanelSource source
    required property int textSize
    readonly property panelLayout layout: footer.source.layout

    function fontSize(style: int): real {
        return footer.source.fontSize(style, footer.textSize)
    }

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
            textSize: footer.textSize
            id: cinema
            objectName: "openCinema"
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Открыть кинозал")
            font.pixelSize: footer.fontSize(ConnectionPanelSource.Callout)
            font.weight: Font.Normal
            onPressed: footer.source.openCinema()
        }
        TextButton {
            source: footer.source
            textSize: footer.textSize
            objectName: "quit"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Выйти из Vesk")
            font.pixelSize: footer.fontSize(ConnectionPanelSource.Callout)
            font.weight: Font.Normal
            onPressed: footer.source.quit()
        }
    }
}
