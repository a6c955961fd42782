pragma ComponentBehavior: Bound
import QtQuick
import QueltDesign

// A full page over the stage's sky: a large-title header (an optional eyebrow
// over the title, the `trailing` view at the trailing end) and a scrolling
// content column whose width grows in steps with the page's width. The
// column holds the header, the page's children (made once) and then the rows
// of `model`, made by `delegate` only as they come near the visible part.
// Inside, `SkyEnvironment.stageWidth` is the column's width, and everything
// (sky, header, trailing view, content) renders in the dark colour scheme,
// whatever the desktop's setting. Content scrolled up fades out at the top.
Item {
    id: page
    property string title
    property string eyebrow  // "" for none
    property Component trailing
    property alias model: list.model
    property alias delegate: list.delegate
    default property alias content: body.data
    // The safe area's top inset and the height kept for window controls: none
    // on this desktop, kept as inputs of the page's look.
    property real topInset: 0
    readonly property real windowControls: 0

    readonly property skyStagePageLook look: SkyStageLooks.page(width, topInset, windowControls)
    readonly property real stageWidth: look.stageWidth
    readonly property alias column: list
    readonly property alias headerItem: top
    readonly property bool effects: GraphicsInfo.api !== GraphicsInfo.Software

    SkyEnvironment.colorScheme: SkyColorSchemeKind.Dark

    SkyStageBackdrop {
        objectName: "stageBackdrop"
        anchors.fill: parent
    }

    Item {
        id: stage
        anchors.fill: parent
        SkyEnvironment.stageWidth: page.stageWidth
        layer.enabled: page.effects
        layer.effect: SkyBlurEffect { mask: fadeMask }

        ListView {
            id: list
            objectName: "stageColumn"
            anchors.fill: parent
            // The column is centred; the list spans the page so that the
            // whole page scrolls it.
            leftMargin: page.look.columnX
            rightMargin: page.look.columnX
            contentWidth: page.stageWidth
            // The only place the margins allow; held by a binding, since a
            // change of margins alone does not move the content.
            contentX: -leftMargin
            // The header and the page's children sit in the top margin, the
            // rows below them, and the column's bottom padding below the rows.
            topMargin: top.height
            bottomMargin: page.look.columnBottomPadding
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            // Until the reader scrolls, the column stays at its top while the
            // header grows (its content sizes itself after the list is placed).
            property bool moved: false
            onMovementStarted: moved = true
            onTopMarginChanged: if (!moved) contentY = -topMargin

            Column {
                id: top
                objectName: "stageTop"
                // In the scrolling content, above the first row.
                parent: list.contentItem
                y: -height
                width: page.stageWidth

                Item {
                    id: headerRow
                    objectName: "stageHeader"
                    width: parent.width
                    height: page.look.headerTopPadding + Math.max(titles.height, trailingView.height)
                            + page.look.headerBottomPadding

                    Column {
                        id: titles
                        objectName: "stageTitles"
                        x: page.look.headerSidePadding
                        y: headerRow.height - page.look.headerBottomPadding - height
                        width: SkyStageLooks.titleWidth(page.stageWidth, trailingView.width, trailingView.item !== null)
                        spacing: page.look.titleSpacing
                        Accessible.role: Accessible.Heading
                        Accessible.name: SkyLooks.joinSpoken([page.eyebrow, page.title])

                        SkyFaceText {
                            objectName: "stageEyebrow"
                            visible: page.eyebrow.length > 0
                            width: parent.width
                            face: SkyFaceKind.Eyebrow
                            color: SkyInk.skySoft
                            text: page.eyebrow
                            wrapMode: Text.WordWrap
                            Accessible.ignored: true
                        }
                        SkyFaceText {
                            id: titleText
                            objectName: "stageTitle"
                            width: parent.width
                            face: SkyFaceKind.LargeTitle
                            color: SkyInk.sky
                            text: page.title
                            // One line that shrinks to half before it is cut.
                            maximumLineCount: 1
                            elide: Text.ElideRight
                            fontSizeMode: Text.HorizontalFit
                            minimumPixelSize: Math.floor(titleText.faceLook.size * page.look.titleMinimumScale)
                            Accessible.ignored: true
                        }
                    }
                    Loader {
                        id: trailingView
                        objectName: "stageTrailing"
                        x: headerRow.width - page.look.headerSidePadding - width
                        y: headerRow.height - page.look.headerBottomPadding - height
                        sourceComponent: page.trailing
                    }
                }
                Column {
                    id: body
                    objectName: "stageBody"
                    width: parent.width
                }
            }
        }
    }

    // Clear at the page's top edge to opaque below the band.
    Item {
        id: fadeMask
        anchors.fill: parent
        visible: false
        Rectangle {
            width: parent.width
            height: page.look.fadeBand
            gradient: Gradient {
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 1; color: SkyInk.sky }
            }
        }
        Rectangle {
            y: page.look.fadeBand
            width: parent.width
            height: parent.height - y
            color: SkyInk.sky
        }
    }
}
