import QtQuick
import QueltDesign

// One row of a paper card: a title at the leading edge and a value pushed to
// the trailing edge, with a hairline above it unless it is the first row. At
// the accessibility text sizes the value goes under the title. The value is
// `value` as text, or the row's children.
Item {
    id: row
    property string title              // a key of the design's texts
    // Optional: when set (even to "") it is shown as it stands instead of `title`.
    property alias verbatimTitle: looks.verbatimTitle
    property bool isFirst: false
    property string value
    default property alias valueContent: valueHolder.data
    // For the caller's own value views: the value's font and ink.
    readonly property font valueFont: Qt.font({ pixelSize: look.valueSize })
    readonly property color valueInk: SkyInk.secondary

    PaperRowLookSource {
        id: looks
        title: row.title
        isFirst: row.isFirst
        scale: Screen.devicePixelRatio
    }
    readonly property paperRowLook look: looks.look
    readonly property real valueWidth: Math.max(valueText.visible ? valueText.implicitWidth : 0, valueHolder.childrenRect.width)
    readonly property real valueHeight: Math.max(valueText.visible ? valueText.implicitHeight : 0, valueHolder.childrenRect.height)

    implicitWidth: look.isColumn ? Math.max(titleText.implicitWidth, valueWidth)
                                 : titleText.implicitWidth + look.lineGap + valueWidth
    implicitHeight: (look.isColumn ? titleText.implicitHeight + look.columnSpacing + valueHeight
                                   : Math.max(titleText.implicitHeight, valueHeight)) + 2 * look.padding

    Accessible.role: Accessible.StaticText
    Accessible.name: SkyLooks.joinSpoken([look.shownTitle, value])

    Rectangle {
        objectName: "paperHairline"
        width: row.width
        height: row.look.hairline
        visible: height > 0
        color: SkyInk.hairline
    }
    Text {
        id: titleText
        objectName: "paperTitle"
        x: 0
        y: row.look.isColumn ? row.look.padding : (row.height - height) / 2
        width: row.look.isColumn ? row.width : Math.max(0, row.width - row.look.lineGap - row.valueWidth)
        text: row.look.shownTitle
        textFormat: Text.PlainText
        color: SkyInk.primary
        font.pixelSize: row.look.titleSize
        font.weight: Font.Medium
        maximumLineCount: row.look.titleLines
        wrapMode: row.look.titleLines === 1 ? Text.NoWrap : Text.Wrap
        elide: Text.ElideRight
    }
    Item {
        id: valueBox
        objectName: "paperValue"
        x: row.look.isColumn ? 0 : row.width - width
        y: row.look.isColumn ? titleText.y + titleText.height + row.look.columnSpacing : (row.height - height) / 2
        width: row.valueWidth
        height: row.valueHeight
        Text {
            id: valueText
            visible: row.value.length > 0
            text: row.value
            textFormat: Text.PlainText
            color: row.valueInk
            font: row.valueFont
        }
        Item {
            id: valueHolder
            width: childrenRect.width
            height: childrenRect.height
        }
    }
}
