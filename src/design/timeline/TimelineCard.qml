import QtQuick
import QueltDesign

// Timeline rows (and dividers between them) stacked on one raised glass
// surface, 16 points in from each side of the card. The rows are the card's
// children, one under the other; give them the stack's width (rows and
// dividers take their parent's width by themselves).
Item {
    id: card
    default property alias rows: stack.data
    readonly property timelineCardLook look: TimelineLooks.card

    width: parent ? parent.width : implicitWidth
    implicitWidth: stack.implicitWidth + look.leadingPadding + look.trailingPadding + 2 * look.outerPadding
    implicitHeight: stack.implicitHeight + 2 * look.verticalPadding

    SkyGlass {
        id: glass
        objectName: "timelineGlass"
        x: card.look.outerPadding
        width: card.width - 2 * card.look.outerPadding
        height: card.height
        cornerRadius: card.look.cornerRadius
        isRaised: true

        Column {
            id: stack
            x: card.look.leadingPadding
            y: card.look.verticalPadding
            width: Math.max(0, glass.width - card.look.leadingPadding - card.look.trailingPadding)
        }
    }
}
