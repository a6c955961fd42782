pragma ComponentBehavior: Bound
import QtQuick
import QueltDesign
import VeskShell

// The connection panel's setup line under the cards: the setup's name and
// term, and its actions (the cabinet, a refresh, forgetting it), in one row
// when they fit, else the text over the buttons.
Item {
    id: setupLine
    required property ConnectionPanelSource source
    required property panelFonts fonts
    readonly property panelLayout layout: setupLine.source.layout

    objectName: "setupLine"
    visible: setupLine.source.showsSetupLine
    x: setupLine.layout.setupLineSide
    width: parent.width - 2 * setupLine.layout.setupLineSide
    readonly property bool fitsRow: setupLine.source.setupLineFitsRow(setupText.implicitWidth,
                                                                   setupButtons.implicitWidth, width)
    height: visible ? (fitsRow ? Math.max(setupText.implicitHeight, setupButtons.implicitHeight)
                               : setupText.implicitHeight + setupLine.layout.setupColumnSpacing
                                 + setupButtons.implicitHeight) : 0
    Text {
        id: setupText
        objectName: "setupText"
        width: setupLine.fitsRow ? implicitWidth : setupLine.width
        anchors.verticalCenter: setupLine.fitsRow ? parent.verticalCenter : undefined
        textFormat: Text.PlainText
        text: setupLine.source.setupLine
        // A long name gives up its middle: the term at the end («до 16
        // января») stays whole, never cut to a wrong date.
        elide: Text.ElideMiddle
        maximumLineCount: 1
        color: SkyInk.tertiary
        font.pixelSize: setupLine.fonts.caption
    }
    Row {
        id: setupButtons
        objectName: "setupActions"
        spacing: setupLine.layout.setupLineSpacing
        x: setupLine.fitsRow ? setupLine.width - implicitWidth : 0
        y: setupLine.fitsRow ? (setupLine.height - implicitHeight) / 2
                             : setupText.implicitHeight + setupLine.layout.setupColumnSpacing
        TextButton {
            source: setupLine.source
            fonts: setupLine.fonts
            objectName: "setupCabinet"
            visible: setupLine.source.showsCabinet
            text: qsTr("Кабинет")
            onPressed: setupLine.source.openCabinet()
        }
        TextButton {
            source: setupLine.source
            fonts: setupLine.fonts
            objectName: "setupRefresh"
            visible: setupLine.source.showsRefresh
            enabled: setupLine.source.refreshEnabled
            text: qsTr("Обновить")
            onPressed: setupLine.source.refreshSetup()
        }
        TextButton {
            source: setupLine.source
            fonts: setupLine.fonts
            objectName: "setupForget"
            text: qsTr("Убрать")
            onPressed: setupLine.source.forgetSetup()
        }
    }
}
