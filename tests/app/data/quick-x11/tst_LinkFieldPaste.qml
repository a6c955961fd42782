import QtQuick
import QtTest
import VeskShell

// Every way of pasting into the link field follows one rule: a link takes
// the whole field, plain text goes in where it is put.
Item {
    id: root
    width: 330
    height: 900

    Component {
        id: panelComponent
        ConnectionPanel {}
    }

    TestCase {
        name: "LinkFieldPaste"
        when: windowShown

        readonly property string link: "vless://0b5f3a52-1c2d-4e5f-8a9b-0c1d2e3f4a5b@127.0.0.1:8443?type=tcp#second"

        function init() {
            failOnWarning(/Binding loop/)
        }

        function fieldHolding(text) {
            rig.reset(false)
            const panel = createTemporaryObject(panelComponent, root, { source: rig.panel(true) })
            verify(panel !== null)
            waitForRendering(panel, 30000)
            const field = findChild(panel, "linkField")
            field.forceActiveFocus()
            rig.putClipboard(text)
            keySequence(StandardKey.Paste)
            compare(field.text, text)
            return field
        }

        // The middle click pastes the primary selection (what was last
        // selected anywhere) where it lands.
        function test_aMiddleClickedLinkTakesTheWholeField() {
            verify(rig.hasSelection(), "the session's clipboard has a primary selection")
            const field = fieldHolding("abc XYZgh")
            rig.putClipboard("not this")
            rig.putSelection(link)
            mouseClick(field, field.width / 4, field.height / 2, Qt.MiddleButton)
            compare(field.text, link)
            compare(field.cursorPosition, link.length)
            compare(findChild(field.parent.parent.parent, "addButton").enabled, true)
        }

        function test_aMiddleClickedWordGoesWhereTheClickLands() {
            const field = fieldHolding("abcdef")
            rig.putSelection("XY")
            const at = field.positionToRectangle(3)
            mouseClick(field, at.x, field.height / 2, Qt.MiddleButton)
            compare(field.text, "abcXYdef")
            compare(field.cursorPosition, 5)
        }

        function test_shiftInsertPastesAsCtrlVDoes() {
            const field = fieldHolding("abc XYZgh")
            field.cursorPosition = 4
            rig.putClipboard(link)
            keyClick(Qt.Key_Insert, Qt.ShiftModifier)
            compare(field.text, link)
        }
    }
}
