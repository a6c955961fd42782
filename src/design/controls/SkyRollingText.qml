pragma ComponentBehavior: Bound
import QtQuick
import QueltDesign

// A clock text whose digits sit in cells of one width (so nothing shifts as
// they change) and, unless `rolls` is false, roll into place when they change:
// the old character rises out while the new one rises in from below.
Item {
    id: rolling
    property string text
    property font font
    property color color: SkyInk.sky
    property bool rolls: true
    property real spring: 5
    property real damping: 0.5
    property real epsilon: 0.001
    property list<bool> rolled
    property string shown: ""

    FontMetrics { id: metrics; font: rolling.font }
    // Reading metrics.font ties these to the font: advanceWidth() alone is a
    // call the binding cannot watch, and the cells would keep the widths of
    // the first font when the font comes later (a look, a text-size change).
    readonly property real digitWidth: {
        metrics.font
        let widest = 0
        for (const digit of "0123456789") widest = Math.max(widest, metrics.advanceWidth(digit))
        return widest
    }
    function cellWidth(ch) {
        metrics.font
        return ch >= "0" && ch <= "9" ? digitWidth : metrics.advanceWidth(ch)
    }

    implicitHeight: metrics.height
    implicitWidth: {
        let width = 0
        for (const ch of text) width += cellWidth(ch)
        return width
    }

    onTextChanged: {
        rolled = SkyLooks.rollingCharacters(shown, text)
        shown = text
    }
    Component.onCompleted: shown = text

    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        Repeater {
            model: rolling.text.length
            delegate: Item {
                id: cell
                required property int index
                readonly property string ch: rolling.text.charAt(index)
                property string previous   // the character before a change
                Component.onCompleted: previous = ch
                width: rolling.cellWidth(ch)
                height: rolling.implicitHeight
                clip: true

                onChChanged: {
                    roll.stop()
                    if (rolling.rolls && rolling.rolled[index]) {
                        outgoing.text = previous
                        outgoing.y = 0
                        outgoing.opacity = 1
                        incoming.y = height
                        roll.start()
                    } else {
                        outgoing.opacity = 0
                        incoming.y = 0
                    }
                    previous = ch
                }

                ParallelAnimation {
                    id: roll
                    SpringAnimation { target: outgoing; property: "y"; to: -cell.height; spring: rolling.spring; damping: rolling.damping; epsilon: rolling.epsilon }
                    SpringAnimation { target: outgoing; property: "opacity"; to: 0; spring: rolling.spring; damping: rolling.damping; epsilon: rolling.epsilon }
                    SpringAnimation { target: incoming; property: "y"; to: 0; spring: rolling.spring; damping: rolling.damping; epsilon: rolling.epsilon }
                }

                Text {
                    id: outgoing
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    font: rolling.font
                    color: rolling.color
                    textFormat: Text.PlainText
                    opacity: 0
                }
                Text {
                    id: incoming
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: cell.ch
                    font: rolling.font
                    color: rolling.color
                    textFormat: Text.PlainText
                }
            }
        }
    }
}
