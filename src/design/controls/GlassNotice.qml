import QtQuick
import QueltDesign

// A raised glass card with a gold symbol, a title, an optional text and the
// caller's actions (its children). It takes the width it is given.
SkyGlass {
    id: notice
    property string symbol
    property string title
    property string text
    default property alias actions: actionsHolder.data
    readonly property glassNoticeLook noticeLook: SkyLooks.notice

    cornerRadius: noticeLook.cornerRadius
    isRaised: noticeLook.isRaised
    implicitWidth: column.implicitWidth + 2 * noticeLook.padding
    implicitHeight: column.implicitHeight + 2 * noticeLook.padding

    Column {
        id: column
        x: notice.noticeLook.padding
        y: notice.noticeLook.padding
        width: notice.width - 2 * notice.noticeLook.padding
        spacing: notice.noticeLook.spacing

        Row {
            spacing: notice.noticeLook.headerSpacing
            width: parent.width
            SkySymbol {
                y: titleText.baselineOffset - height * 0.85
                name: notice.symbol
                size: notice.noticeLook.symbolSize
                weight: notice.noticeLook.symbolWeight
                color: notice.noticeLook.symbolInk
            }
            SkyFaceText {
                id: titleText
                face: SkyFaceKind.RowTitle
                text: notice.title
                color: notice.noticeLook.titleInk
                wrapMode: Text.WordWrap
                width: parent.width - notice.noticeLook.symbolSize - parent.spacing
            }
        }
        SkyFaceText {
            objectName: "noticeText"
            face: SkyFaceKind.Sub
            text: notice.text
            visible: notice.text.length > 0
            color: notice.noticeLook.textInk
            wrapMode: Text.WordWrap
            width: parent.width
        }
        Item {
            id: actionsHolder
            width: parent.width
            implicitHeight: childrenRect.height
            height: implicitHeight
            visible: children.length > 0
        }
    }
}
