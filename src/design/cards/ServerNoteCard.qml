import QtQuick
import QueltDesign

// A note from the service on a raised glass card: the note's headline over a
// smaller, dimmer text, split by the card's rules. Both are shown as they
// stand and wrap onto as many lines as they need.
SkyGlass {
    id: card
    property string note
    readonly property string headline: SkyCardLooks.noteHeadline(note)
    readonly property string text: SkyCardLooks.noteText(note)
    readonly property serverNoteCardLook layout: SkyCardLooks.noteCard

    cornerRadius: layout.cornerRadius
    isRaised: true
    implicitWidth: column.implicitWidth + 2 * layout.horizontalPadding
    implicitHeight: column.implicitHeight + 2 * layout.verticalPadding

    Column {
        id: column
        x: card.layout.horizontalPadding
        y: card.layout.verticalPadding
        width: card.width - 2 * card.layout.horizontalPadding
        spacing: card.layout.spacing
        SkyFaceText {
            objectName: "noteHeadline"
            visible: card.headline.length > 0
            width: parent.width
            face: SkyFaceKind.RowTitle
            text: card.headline
            color: SkyInk.primary
            wrapMode: Text.Wrap
        }
        SkyFaceText {
            objectName: "noteText"
            visible: card.text.length > 0
            width: parent.width
            face: SkyFaceKind.Sub
            text: card.text
            color: SkyInk.secondary
            wrapMode: Text.Wrap
        }
    }
}
