import QtQuick
import QtTest
import VeskShell

// An update of the tunnel service approved where no service manager starts
// the new one: the card goes, and every command the message asks the user
// to run is shown whole in monospace with its own «Копировать».
Item {
    id: root
    width: 330
    height: 1400

    Component {
        id: panelComponent
        ConnectionPanel {}
    }

    TestCase {
        name: "PanelCommands"
        when: windowShown

        function init() {
            failOnWarning(/Binding loop/)
        }

        function rows(panel) {
            const column = findChild(panel, "startCommand")
            const out = []
            for (let i = 0; i < column.children.length; ++i) {
                const row = column.children[i]
                if (row.objectName === "command" + out.length)
                    out.push(row)
            }
            return out
        }

        function test_theUpdateCardGoesAndEveryCommandIsCopied() {
            rig.reset(true)
            const panel = createTemporaryObject(panelComponent, root, { source: rig.panel(true) })
            verify(panel !== null)
            rig.connectUp(120)
            rig.updateDue()
            const card = findChild(panel, "approvalCard")
            tryCompare(card, "visible", true, 30000)
            compare(findChild(panel, "approvalTitle").text, "Обнови службу подключения")
            waitForRendering(panel, 30000)
            mouseClick(findChild(panel, "approveButton"))
            rig.updateLeftToTheUser()
            compare(rig.phase, "on", "the older service's tunnel runs on")
            tryCompare(card, "visible", false, 30000)

            const message = findChild(panel, "message")
            verify(message.visible)
            const trouble = rig.trouble()
            compare(message.text.replace(/\u2060/g, ""), trouble)
            // As many rows as the message names commands.
            const named = trouble.split(rig.serviceFolder()).length - 1
            verify(named >= 1)
            waitForRendering(panel, 30000)
            const shown = rows(panel)
            compare(shown.length, named)
            let copied = []
            for (const row of shown) {
                const text = findChild(row, "startCommandText")
                verify(text.visible)
                compare(text.font.family, "monospace")
                verify(text.text.startsWith(rig.serviceFolder()))
                verify(trouble.indexOf(text.text) >= 0, "«" + text.text + "» is the message's")
                // Broken only at its spaces: every word on one line.
                let at = 0
                for (const word of text.text.split(" ")) {
                    const first = text.positionToRectangle(at)
                    const last = text.positionToRectangle(at + word.length - 1)
                    compare(last.y, first.y, "«" + word + "» is broken")
                    verify(last.x + last.width <= text.width + 0.5, "«" + word + "» runs out")
                    at += word.length + 1
                }
                const copy = findChild(row, "copyStartCommand")
                compare(copy.text, "Копировать")
                rig.putClipboard("something else")
                mouseClick(copy)
                compare(rig.clipboard(), text.text)
                copied.push(rig.clipboard())
            }
            verify(copied.indexOf(rig.startCommand) >= 0, "the new service's start is one of them")
            // In the message's order, each once.
            for (let i = 1; i < copied.length; ++i)
                verify(trouble.indexOf(copied[i - 1]) < trouble.indexOf(copied[i]))
        }
    }
}
