import QtQuick
import QueltDesign

// A card of rows on the glass surface (not raised, no shadow): its children
// are the content, padded by the four insets, as wide as the card and at its
// leading edge. Stack PaperRows in a Column inside it.
SkyGlass {
    id: card
    property real topPadding: 0
    property real leadingPadding: 0
    property real bottomPadding: 0
    property real trailingPadding: 0
    default property alias rows: holder.data

    cornerRadius: SkyCardLooks.paperCardRadius
    isRaised: false
    implicitWidth: holder.childrenRect.width + leadingPadding + trailingPadding
    implicitHeight: holder.childrenRect.height + topPadding + bottomPadding

    Item {
        id: holder
        objectName: "paperContent"
        x: card.leadingPadding
        y: card.topPadding
        width: Math.max(0, card.width - card.leadingPadding - card.trailingPadding)
        height: Math.max(0, card.height - card.topPadding - card.bottomPadding)
    }
}
