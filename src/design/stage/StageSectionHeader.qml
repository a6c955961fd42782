import QtQuick
import QueltDesign

// The title of a section of a page, with an optional detail after it on the
// same baseline. Read as one heading.
Item {
    id: header
    property string title
    property string detail  // "" for none

    readonly property bool showsDetail: detail.length > 0
    readonly property real textWidth: Math.max(0, width - 2 * SkyStageLooks.sectionSidePadding)

    implicitWidth: titleText.implicitWidth + (showsDetail ? SkyStageLooks.sectionSpacing + detailText.implicitWidth : 0)
                   + 2 * SkyStageLooks.sectionSidePadding
    implicitHeight: SkyStageLooks.sectionTopPadding + Math.max(titleText.height, detailText.y + detailText.height - titleText.y)
                    + SkyStageLooks.sectionBottomPadding
    width: parent ? parent.width : implicitWidth

    Accessible.role: Accessible.Heading
    Accessible.name: SkyLooks.joinSpoken([title, showsDetail ? detail : ""])

    SkyFaceText {
        id: titleText
        objectName: "sectionTitle"
        x: SkyStageLooks.sectionSidePadding
        y: SkyStageLooks.sectionTopPadding
        width: Math.min(implicitWidth, header.textWidth)
        face: SkyFaceKind.Section
        color: SkyInk.sky
        text: header.title
        wrapMode: Text.WordWrap
        Accessible.ignored: true
    }
    SkyFaceText {
        id: detailText
        objectName: "sectionDetail"
        visible: header.showsDetail
        x: titleText.x + titleText.width + SkyStageLooks.sectionSpacing
        // On the title's first baseline.
        y: titleText.y + titleText.baselineOffset - baselineOffset
        width: Math.max(0, header.textWidth - titleText.width - SkyStageLooks.sectionSpacing)
        face: SkyFaceKind.Sub
        color: SkyInk.skySoft
        text: header.detail
        wrapMode: Text.WordWrap
        Accessible.ignored: true
    }
}
