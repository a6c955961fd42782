pragma ComponentBehavior: Bound
import QtQuick
import QueltDesign

// The wide glass card of the one item coming up next: a poster (76 x 114,
// made once, left out at the accessibility text sizes), then a lead line, a
// large value, the title and a subtitle, and a bookmark toggle in the top
// trailing corner. A tap on the poster, the texts or the space between them
// emits `open()`; the toggle emits `follow()`. Texts are shown as they stand.
// The value's digits roll when it changes only while `animated` is set.
Item {
    id: card
    property string lead
    property string value
    property string title
    property string subtitle
    property bool isFollowing: false
    property bool animated: false
    property Component poster
    signal follow()
    signal open()

    NextUpCardLookSource {
        id: looks
        lead: card.lead
        value: card.value
        title: card.title
        subtitle: card.subtitle
        isFollowing: card.isFollowing
    }
    readonly property nextUpCardLook look: looks.look
    // The toggle's square reaches `bookmarkPull` into the padding above and
    // beside it; in the row it takes only what is left of it.
    readonly property real bookmarkSide: bookmark.width - look.bookmarkPull
    readonly property real innerWidth: Math.max(0, width - 2 * look.outerPadding - 2 * look.padding)
    readonly property real openWidth: Math.max(0, innerWidth - bookmarkSide)
    readonly property real textX: look.showsPoster ? look.posterWidth + look.openSpacing : 0
    readonly property real openHeight: Math.max(look.showsPoster ? look.posterHeight : 0, texts.height)
    readonly property bool rollsValue: look.valueLines === 1

    width: parent ? parent.width : implicitWidth
    implicitWidth: 2 * look.outerPadding + 2 * look.padding + textX + texts.implicitWidth + bookmarkSide
    implicitHeight: Math.max(openHeight, bookmarkSide) + 2 * look.padding

    SkyGlass {
        id: glass
        objectName: "nextUpGlass"
        x: card.look.outerPadding
        width: card.width - 2 * card.look.outerPadding
        height: card.height
        cornerRadius: card.look.cornerRadius
        isRaised: true

        RowPressStyle {
            id: opener
            objectName: "nextUpOpener"
            x: card.look.padding
            y: card.look.padding
            width: card.openWidth
            height: card.openHeight
            Accessible.name: card.look.spokenLabel
            Accessible.description: card.look.openHint
            onClicked: card.open()

            Item {
                objectName: "nextUpPoster"
                visible: card.look.showsPoster
                anchors.verticalCenter: parent.verticalCenter
                width: card.look.posterWidth
                height: card.look.posterHeight
                SkyDropShadow {
                    blur: card.look.posterShadowRadius
                    color: card.look.posterShadow
                    offsetY: card.look.posterShadowY
                }
                Loader {
                    anchors.fill: parent
                    sourceComponent: card.poster
                }
            }

            Column {
                id: texts
                x: card.textX
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, opener.width - card.textX)
                spacing: card.look.textSpacing

                SkyFaceText {
                    objectName: "nextUpLead"
                    width: parent.width
                    face: SkyFaceKind.Eyebrow
                    color: card.look.leadColor
                    text: card.lead
                    wrapMode: Text.Wrap
                }
                Item {
                    id: valueBox
                    objectName: "nextUpValue"
                    width: parent.width
                    height: card.rollsValue ? rolling.height * rolling.scale : wrapped.height
                    readonly property string shown: card.rollsValue ? rolling.text : wrapped.text

                    SkyFaceLookSource {
                        id: hero
                        face: SkyFaceKind.Hero
                    }
                    // Up to the large text size: one line that shrinks to 55 %
                    // before it is cut, its digits rolling when animated.
                    SkyRollingText {
                        id: rolling
                        objectName: "nextUpRolling"
                        visible: card.rollsValue
                        transformOrigin: Item.TopLeft
                        scale: TimelineLooks.fitScale(valueBox.width, implicitWidth, card.look.valueMinimumScale)
                        width: implicitWidth
                        height: implicitHeight
                        text: card.value
                        font: hero.look.font
                        color: SkyInk.primary
                        rolls: card.animated && !card.SkyEnvironment.reduceMotion
                    }
                    // Above it: every line it needs, at full size.
                    Text {
                        id: wrapped
                        visible: !card.rollsValue
                        width: parent.width
                        text: card.value
                        textFormat: Text.PlainText
                        font: hero.look.font
                        color: SkyInk.primary
                        wrapMode: Text.Wrap
                    }
                }
                SkyFaceText {
                    objectName: "nextUpTitle"
                    width: parent.width
                    topPadding: card.look.titleTopSpace
                    face: SkyFaceKind.RowTitle
                    color: SkyInk.primary
                    text: card.title
                    wrapMode: Text.Wrap
                    maximumLineCount: card.look.titleLines
                    elide: Text.ElideRight
                }
                SkyFaceText {
                    objectName: "nextUpSubtitle"
                    width: parent.width
                    face: SkyFaceKind.Sub
                    color: SkyInk.secondary
                    text: card.subtitle
                    wrapMode: Text.Wrap
                    maximumLineCount: card.look.subtitleLines
                    elide: Text.ElideRight
                }
            }
        }

        BookmarkToggle {
            id: bookmark
            objectName: "nextUpBookmark"
            x: card.look.padding + card.openWidth
            y: card.look.padding - card.look.bookmarkPull
            isOn: card.isFollowing
            subject: card.title
            onAction: card.follow()
        }
    }
}
