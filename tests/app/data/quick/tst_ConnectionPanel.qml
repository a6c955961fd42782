import QtQuick
import QtTest
import VeskShell

Item {
    id: root
    width: 330
    height: 900

    Component {
        id: panelComponent
        ConnectionPanel {}
    }

    TestCase {
        name: "ConnectionPanel"
        when: windowShown

        function makePanel(withSetup) {
            rig.reset(withSetup)
            const panel = createTemporaryObject(panelComponent, root, { source: rig.panel(true) })
            verify(panel !== null)
            waitForRendering(panel, 30000)
            return panel
        }

        // A binding loop is a fault of the panel whichever test meets it.
        function init() {
            failOnWarning(/Binding loop/)
        }

        function test_orbPressTogglesTheConnection() {
            const panel = makePanel(true)
            compare(rig.phase, "off")
            const orb = findChild(panel, "orb")
            verify(orb.visible)
            mouseClick(orb)
            compare(rig.phase, "starting")
            mouseClick(orb)
            compare(rig.phase, "off")
        }

        function test_returnPressesTheOrb() {
            const panel = makePanel(true)
            keyClick(Qt.Key_Return)
            compare(rig.phase, "starting")
            keyClick(Qt.Key_Return)
            compare(rig.phase, "off")
        }

        function test_orbStopsWaitingForApproval() {
            const panel = makePanel(true)
            rig.approving()
            compare(rig.phase, "approving")
            verify(findChild(panel, "approvalCard").visible)
            waitForRendering(panel, 30000)
            const orb = findChild(panel, "orb")
            mouseClick(orb)
            compare(rig.phase, "off")
            verify(!findChild(panel, "approvalCard").visible)
        }

        function test_pastedSetupReachesTheModel() {
            const panel = makePanel(false)
            compare(rig.phase, "noSetup")
            verify(findChild(panel, "setupScreen").visible)
            verify(!findChild(panel, "controls").visible)
            const button = findChild(panel, "addButton")
            verify(!button.enabled)
            const field = findChild(panel, "linkField")
            field.forceActiveFocus()
            rig.putClipboard("  " + rig.link + "\n")
            keySequence(StandardKey.Paste)
            verify(button.enabled)
            keyClick(Qt.Key_Return)
            tryCompare(rig, "phase", "off", 30000)
            compare(rig.storedLink, rig.link)
            verify(findChild(panel, "controls").visible)
            compare(field.text, "  " + rig.link + "\n", "the field keeps what was typed")
        }

        // In one opening of the popover: a key pasted and added, then
        // removed with «Убрать». The field no longer shows the removed key;
        // a click inside a key in the field and a paste of another key give
        // the other key alone, which is what the keychain then holds.
        function test_aRemovedSetupLeavesTheFieldAndAPastedKeyTakesItWhole() {
            const first = "trojan://first-secret@127.0.0.1:443?security=tls#first"
            const second = "vless://0b5f3a52-1c2d-4e5f-8a9b-0c1d2e3f4a5b@127.0.0.1:8443?type=tcp#second"
            const panel = makePanel(false)
            const field = findChild(panel, "linkField")
            field.forceActiveFocus()
            rig.putClipboard(first)
            keySequence(StandardKey.Paste)
            compare(field.text, first)
            keyClick(Qt.Key_Return)
            tryCompare(rig, "phase", "off", 30000)
            compare(rig.keyringLink(), first)

            const forget = findChild(panel, "setupForget")
            waitForRendering(panel, 30000)
            mouseClick(forget)
            tryCompare(rig, "phase", "noSetup", 30000)
            verify(findChild(panel, "setupScreen").visible)
            compare(field.text, "", "the removed key is not shown")
            compare(rig.keyringLink(), "")

            // The first key again, a click inside it, then the second key.
            field.forceActiveFocus()
            keySequence(StandardKey.Paste)
            compare(field.text, first)
            waitForRendering(panel, 30000)
            mouseClick(field, field.width / 3, field.height / 2)
            verify(field.cursorPosition > 0 && field.cursorPosition < first.length,
                   "the cursor stands inside the key: " + field.cursorPosition)
            rig.putClipboard(second)
            keySequence(StandardKey.Paste)
            compare(field.text, second)
            compare(field.cursorPosition, second.length)
            keyClick(Qt.Key_Return)
            tryCompare(rig, "phase", "off", 30000)
            compare(rig.keyringLink(), second, "the second key alone, not a mix")
        }

        // A key that asks to skip the certificate check is named when the
        // connection carries nothing; once it is removed and another key
        // added, «Включить» stands without that note.
        function test_theCertificateNoteGoesWithTheRemovedKey() {
            const asking = "vless://0b5f3a52-1c2d-4e5f-8a9b-0c1d2e3f4a5b@127.0.0.1:443?type=ws&security=tls&allowInsecure=1#first"
            const other = "trojan://other-secret@127.0.0.1:443#second"
            const panel = makePanel(false)
            const field = findChild(panel, "linkField")
            field.forceActiveFocus()
            rig.putClipboard(asking)
            keySequence(StandardKey.Paste)
            keyClick(Qt.Key_Return)
            tryCompare(rig, "phase", "off", 30000)
            rig.exitNeverAnswers()
            compare(rig.phase, "failed")
            const message = findChild(panel, "message")
            tryCompare(message, "visible", true, 30000)
            verify(message.text.indexOf("«first»") >= 0, message.text)

            waitForRendering(panel, 30000)
            mouseClick(findChild(panel, "setupForget"))
            tryCompare(rig, "phase", "noSetup", 30000)
            field.forceActiveFocus()
            rig.putClipboard(other)
            keySequence(StandardKey.Paste)
            keyClick(Qt.Key_Return)
            tryCompare(rig, "phase", "off", 30000)
            compare(findChild(panel, "statusLine").word, "Включить")
            verify(!message.visible, "no note of the removed key: " + message.text)
        }

        // A paste of plain text goes where the cursor is, over a selection.
        function test_aPasteOfPlainTextReplacesTheSelection() {
            const panel = makePanel(false)
            const field = findChild(panel, "linkField")
            field.forceActiveFocus()
            rig.putClipboard("abcdef")
            keySequence(StandardKey.Paste)
            field.select(2, 4)
            rig.putClipboard("XY")
            keySequence(StandardKey.Paste)
            compare(field.text, "abXYef")
            compare(field.cursorPosition, 4)
            compare(field.selectedText, "")
        }

        function test_blankFieldSubmitsNothing() {
            const panel = makePanel(false)
            const field = findChild(panel, "linkField")
            field.forceActiveFocus()
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_Return)
            rig.settle()
            compare(rig.phase, "noSetup")
            verify(!findChild(panel, "addButton").enabled)
        }

        function test_serverListOpensFromItsHeader() {
            const panel = makePanel(true)
            const list = findChild(panel, "serverList")
            verify(!list.visible)
            compare(findChild(panel, "serverAction").text, "Сменить")
            mouseClick(findChild(panel, "serverHeader"))
            tryCompare(list, "visible", true, 30000)
            compare(findChild(panel, "serverAction").text, "Готово")
        }

        // Before the press the card asks the user to allow the installation
        // in the window the button opens; it does not say that anything is
        // being installed already.
        function test_approvalCardAsksBeforeAnythingIsInstalled() {
            const panel = makePanel(true)
            rig.approving()
            verify(findChild(panel, "approvalCard").visible)
            compare(findChild(panel, "approvalTitle").text, "Разреши подключение")
            compare(findChild(panel, "approvalText").text,
                    "В окне установки разреши Vesk поставить службу подключения. Это один раз.")
            const button = findChild(panel, "approveButton")
            verify(button.visible)
            compare(button.text, "Открыть окно установки")
        }

        // Where systemd does not run, the message names the command that
        // starts the installed service; the user copies it into a root
        // terminal instead of typing it.
        function test_theServiceStartCommandIsCopied() {
            const panel = makePanel(true)
            const row = findChild(panel, "startCommand")
            verify(!row.visible)
            rig.serviceNotStarted()
            tryCompare(findChild(panel, "message"), "visible", true, 30000)
            // The message reads the command as it is (its words kept whole
            // by joiners that have no width).
            verify(findChild(panel, "message").text.replace(/\u2060/g, "").indexOf(rig.startCommand) >= 0)
            verify(row.visible)
            const shown = findChild(panel, "startCommandText")
            compare(shown.text, rig.startCommand)
            // Its lines break at its spaces only: every word on one line.
            waitForRendering(panel, 30000)
            let at = 0
            for (const word of rig.startCommand.split(" ")) {
                const first = shown.positionToRectangle(at)
                const last = shown.positionToRectangle(at + word.length - 1)
                compare(last.y, first.y, "«" + word + "» is broken")
                verify(last.x + last.width <= shown.width + 0.5, "«" + word + "» runs out")
                at += word.length + 1
            }
            verify(shown.selectByMouse)
            shown.selectAll()
            compare(shown.selectedText, rig.startCommand)
            rig.putClipboard("something else")
            waitForRendering(panel, 30000)
            const copy = findChild(panel, "copyStartCommand")
            compare(copy.text, "Копировать")
            mouseClick(copy)
            compare(rig.clipboard(), rig.startCommand)
            // Once the trouble is gone, so is the command.
            mouseClick(findChild(panel, "orb"))
            tryCompare(row, "visible", false, 30000)
        }

        function test_latencyAppearsBetweenTheServerAndItsAction() {
            const panel = makePanel(true)
            const latency = findChild(panel, "serverLatency")
            const title = findChild(panel, "serverTitle")
            const action = findChild(panel, "serverAction")
            verify(!latency.visible)
            const wide = title.width
            rig.connectUp(200)
            tryCompare(latency, "text", "200 мс", 30000)
            waitForRendering(panel, 30000)
            verify(latency.visible)
            compare(latency.width, latency.implicitWidth)
            const right = (item) => item.mapToItem(panel, item.width, 0).x
            const left = (item) => item.mapToItem(panel, 0, 0).x
            verify(right(title) < left(latency), "the name gives way to the figure")
            verify(right(latency) < left(action))
            fuzzyCompare(wide - title.width, latency.implicitWidth, 0.5)
        }

        function test_everyControlHasAnAccessibleName() {
            const panel = makePanel(true)
            const names = ["orb", "serverHeader", "keepOnSwitch", "gamesSwitch", "setupForget"]
            for (const name of names) {
                const item = findChild(panel, name)
                verify(item !== null, name)
                verify(item.Accessible.name.length > 0, name)
            }
        }

        // Tab walks through every action of the panel, the footer's included,
        // and the ring frames each one; Return presses the focused text
        // button rather than the orb; a press of the pointer hides the ring.
        function test_tabReachesEveryActionWithAVisibleRing() {
            const panel = makePanel(true)
            const ring = findChild(panel, "focusRing")
            verify(!ring.visible, "no ring before the keyboard is used")
            const reached = []
            for (let i = 0; i < 30; ++i) {
                keyClick(Qt.Key_Tab)
                const item = panel.focusedItem
                verify(item !== null)
                if (!panel.holds(item))
                    continue
                if (reached.indexOf(item.objectName) >= 0)
                    break
                reached.push(item.objectName)
                verify(ring.visible, item.objectName + " shows the ring")
                const box = panel.mapFromItem(item, 0, 0, item.width, item.height)
                verify(ring.x <= box.x && ring.y <= box.y, item.objectName)
                verify(ring.x + ring.width >= box.x + box.width, item.objectName)
                verify(ring.y + ring.height >= box.y + box.height, item.objectName)
            }
            for (const name of ["orb", "serverHeader", "gamesSwitch", "keepOnSwitch", "setupForget",
                                "openCinema", "quit"])
                verify(reached.indexOf(name) >= 0, name + " is reached; reached: " + reached)

            // A press of the pointer hides the ring; the keyboard brings it back.
            const keepOn = findChild(panel, "keepOnSwitch")
            mousePress(keepOn)
            verify(!ring.visible, "a pointer press hides the ring")
            mouseRelease(keepOn)
            keyClick(Qt.Key_Tab)
            verify(ring.visible)

            const forget = findChild(panel, "setupForget")
            forget.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            verify(rig.phase !== "starting", "Return on a text button does not press the orb")
            tryCompare(rig, "phase", "noSetup", 30000)
        }
    }
}
