pragma ComponentBehavior: Bound
import QtQuick
import QueltDesign
import VeskShell

// The connection panel's server card: the header with the server in use and
// its latency, and the list of entrances it opens, each with its latency and
// a check mark on the one chosen.
SkyGlass {
    id: card
    required property ConnectionPanelSource source
    required property panelFonts fonts
    // Whether the panel's window shows: the list opens without motion while
    // it is hidden.
    required property bool shown
    readonly property panelLayout layout: card.source.layout

    // Every opening of the panel starts with the list at its top.
    function toTop() {
        list.contentY = 0
    }

    objectName: "serverCard"
    width: parent.width
    height: serverColumn.height
    cornerRadius: card.layout.cardRadius
    isRaised: true
    Column {
        id: serverColumn
        width: parent.width
        RowPressStyle {
            id: header
            objectName: "serverHeader"
            width: parent.width
            height: headerRow.implicitHeight + 2 * card.layout.headerVertical
            Accessible.name: qsTr("Сервер") + ": " + card.source.serverTitle
            Accessible.description: card.source.headerAction
            onClicked: card.source.flipChoosing()
            Item {
                id: headerRow
                x: card.layout.cardSide
                width: parent.width - 2 * card.layout.cardSide
                height: parent.height
                implicitHeight: Math.max(headerTexts.implicitHeight, action.implicitHeight)
                Column {
                    id: headerTexts
                    anchors.verticalCenter: parent.verticalCenter
                    // From the neighbours' implicit widths: a Text's width
                    // bound to its own implicit width loops when the text changes.
                    width: parent.width - action.implicitWidth
                           - (latency.visible ? latency.implicitWidth : 0)
                           - 2 * card.layout.headerSpacing - card.layout.spacerMinimum
                    spacing: card.layout.labelSpacing
                    Text {
                        text: qsTr("Сервер")
                        color: SkyInk.tertiary
                        font.pixelSize: card.fonts.caption
                    }
                    Text {
                        objectName: "serverTitle"
                        width: parent.width
                        textFormat: Text.PlainText
                        text: card.source.serverTitle
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: SkyInk.primary
                        font.pixelSize: card.fonts.body
                        font.weight: Font.DemiBold
                    }
                }
                Text {
                    id: latency
                    objectName: "serverLatency"
                    visible: text.length > 0
                    anchors.right: action.left
                    anchors.rightMargin: visible ? card.layout.headerSpacing : 0
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.source.serverLatency
                    color: SkyInk.secondary
                    font.pixelSize: card.fonts.callout
                }
                Text {
                    id: action
                    objectName: "serverAction"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.source.headerAction
                    color: SkyInk.gold
                    font.pixelSize: card.fonts.callout
                    font.weight: Font.DemiBold
                }
            }
        }
        Item {
            objectName: "serverList"
            visible: height > 0
            width: parent.width
            height: card.source.choosing ? 1 + list.height : 0
            clip: true
            Behavior on height {
                enabled: card.shown
                NumberAnimation { duration: card.layout.choosingDuration; easing: SkyMotion.easeInOut }
            }
            Rectangle {
                width: parent.width
                height: 1
                color: SkyInk.hairline
            }
            Flickable {
                id: list
                y: 1
                width: parent.width
                height: card.source.listHeight(rowsColumn.implicitHeight)
                contentHeight: rowsColumn.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                Column {
                    id: rowsColumn
                    width: list.width
                    Repeater {
                        model: card.source.servers
                        delegate: RowPressStyle {
                            id: row
                            required property string entranceId
                            required property string title
                            required property bool up
                            required property bool selected
                            required property bool isAuto
                            required property int pingStyle
                            required property string pingText
                            objectName: "serverRow"
                            width: rowsColumn.width
                            height: rowTitle.implicitHeight + 2 * card.layout.rowVertical
                            Accessible.name: row.title
                            Accessible.description: row.pingText
                            Accessible.selectable: true
                            Accessible.selected: row.selected
                            onClicked: card.source.choose(row.entranceId, row.isAuto)
                            Text {
                                id: rowTitle
                                x: card.layout.cardSide
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - 2 * card.layout.cardSide - check.width
                                       - rowPing.width - 2 * card.layout.headerSpacing
                                       - card.layout.spacerMinimum
                                textFormat: Text.PlainText
                                text: row.title
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                color: row.up ? SkyInk.primary : SkyInk.tertiary
                                font.pixelSize: card.fonts.body
                            }
                            Text {
                                id: rowPing
                                objectName: "rowPing"
                                visible: row.pingStyle !== ServerRows.None
                                anchors.right: check.left
                                anchors.rightMargin: card.layout.headerSpacing
                                anchors.verticalCenter: parent.verticalCenter
                                text: row.pingText
                                color: row.pingStyle === ServerRows.Latency ? SkyInk.secondary : SkyInk.tertiary
                                font.pixelSize: (row.pingStyle === ServerRows.Silent ? card.fonts.caption : card.fonts.callout)
                                        }
                            SkySymbol {
                                id: check
                                objectName: "rowCheck"
                                anchors.right: parent.right
                                anchors.rightMargin: card.layout.cardSide
                                anchors.verticalCenter: parent.verticalCenter
                                name: "checkmark"
                                size: card.fonts.callout
                                weight: Font.DemiBold
                                color: SkyInk.gold
                                opacity: row.selected ? 1 : 0
                            }
                        }
                    }
                }
            }
            // The scroll indicator, shown while the rows do not fit.
            Rectangle {
                visible: list.contentHeight > list.height
                x: parent.width - 5
                y: 1 + list.visibleArea.yPosition * list.height
                width: 3
                height: list.visibleArea.heightRatio * list.height
                radius: 1.5
                color: SkyInk.faint
            }
        }
    }
}
