pragma ComponentBehavior: Bound
import QtQuick
import QueltDesign
import VeskShell

// The connection panel of the tray popover: the power orb, the status line,
// the approval card, the message, the server, games and keep-on cards and the
// setup line; the setup screen instead while there is no setup; the footer
// when opened from the tray. Every text, rule and measure comes from the
// source (ConnectionPanelSource); texts from the service and the setup are
// plain text.
Item {
    id: panel
    required property ConnectionPanelSource source
    readonly property panelLayout layout: panel.source.layout
    readonly property int textSize: SkyEnvironment.textSize
    // The text styles' sizes at the user's text size, for every part.
    readonly property panelFonts fonts: panel.source.fontsAt(panel.textSize)


    width: panel.layout.width
    implicitWidth: panel.layout.width
    // All of the panel; the window may give it less (then it scrolls).
    implicitHeight: column.implicitHeight + footer.height
    // The height the screen has for the panel where it is placed (0: not
    // placed yet): the controls draw closer together to fit it.
    property real room: 0
    height: implicitHeight
    SkyEnvironment.dimmed: true
    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Связь")

    // The focus ring shows once the keyboard moves the focus (Tab), and
    // hides at a press of the pointer: a mouse user never sees it, not even
    // when the popover a click opened comes to the front.
    readonly property bool keyboardFocus: keyboard.active
    KeyboardNavigation {
        id: keyboard
    }
    readonly property Item focusedItem: Window.activeFocusItem
    readonly property bool otherButtonFocused: focusedItem !== null && focusedItem.objectName !== "orb"
                                               && focusedItem.activeFocusOnTab && panel.holds(focusedItem)

    function holds(item: Item): bool {
        return panel.within(item, panel)
    }
    function within(item: Item, container: Item): bool {
        // A loop without a block-scoped variable: the compiler ahead of
        // time does not take those yet.
        var p = item
        while (p !== null) {
            if (p === container)
                return true
            p = p.parent
        }
        return false
    }

    // Scrolls the content so that `item` (a part of it) shows whole.
    function reveal(item: Item) {
        column.forceLayout()
        controls.forceLayout()
        const box = item.mapToItem(column, 0, 0, item.width, item.height)
        scroller.contentY = panel.source.scrolledToShow(scroller.contentY, scroller.height,
                                                        scroller.contentHeight, box.y,
                                                        box.y + box.height)
    }

    // The panel is made once and kept: while its window is hidden nothing
    // in it moves, and each opening starts from the top with the focus on
    // the orb (or the field) and no focus ring.
    readonly property bool onScreen: panel.Window.window !== null && panel.Window.window.visible
    Connections {
        target: panel.source
        function onOpened() {
            serverCard.toTop()
            scroller.contentY = 0
            if (panel.source.showsSetupScreen)
                setupScreen.focusField()
            else
                orb.forceActiveFocus()
            keyboard.reset()
        }
    }

    Connections {
        target: panel.Window.window
        function onActiveFocusItemChanged() {
            if (!keyboard.active)
                return
            // The control the keyboard moved to comes into view (from the
            // window: the panel's own binding may not have followed yet).
            const item = panel.Window.window.activeFocusItem
            if (item !== null && panel.within(item, column))
                panel.reveal(item)
        }
    }

    // Return presses the orb, unless another button has the focus: that
    // button takes it. Escape closes the popover.
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: !panel.source.showsSetupScreen && !panel.otherButtonFocused
        onActivated: panel.source.toggle()
    }
    Shortcut {
        sequence: "Escape"
        onActivated: panel.source.close()
    }

    // The night sky behind everything.
    Rectangle {
        objectName: "nightSky"
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: panel.layout.skyTop }
            GradientStop { position: 0.5; color: panel.layout.skyMiddle }
            GradientStop { position: 1; color: panel.layout.skyBottom }
        }
    }

    // The setup screen or the controls, scrolled when the window is too
    // short for them (its height is the room the screen leaves it).
    Flickable {
        id: scroller
        objectName: "scroller"
        width: parent.width
        height: parent.height - footer.height
        contentWidth: width
        contentHeight: column.implicitHeight
        interactive: contentHeight > height
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            width: parent.width

            // ---- the setup screen ----
            SetupScreen {
                id: setupScreen
                source: panel.source
                fonts: panel.fonts
                shown: panel.onScreen
            }

            // ---- the connection controls ----
            Column {
                id: controls
                objectName: "controls"
                visible: !panel.source.showsSetupScreen
                x: panel.layout.controlsSide
                width: parent.width - 2 * panel.layout.controlsSide
                // The spacing between the rows the Column lays out (shown,
                // and not empty); the space at the bottom stays as it is.
                spacing: panel.source.controlsSpacing(controls.naturalHeight, panel.room - footer.height,
                                                      controls.rows - 1)
                readonly property int rows: {
                    var count = 0
                    for (var i = 0; i < controls.children.length; ++i) {
                        const row = controls.children[i]
                        if (row !== bottomSpace && row.visible && row.width > 0 && row.height > 0)
                            ++count
                    }
                    return count
                }
                // Their height at the standard spacing.
                readonly property real naturalHeight: {
                    var sum = 0
                    for (var i = 0; i < controls.children.length; ++i) {
                        const row = controls.children[i]
                        if (row !== bottomSpace && row.visible && row.width > 0 && row.height > 0)
                            sum += row.height
                    }
                    return sum + Math.max(0, controls.rows - 1) * panel.layout.controlsSpacing
                           + panel.layout.controlsBottom
                }

                // Found mark and orb: the mark's negative bottom padding pulls the orb up.
                Item {
                    width: parent.width
                    height: (foundMark.visible ? panel.layout.foundTop + foundMark.implicitHeight
                                                 + panel.layout.foundBottom : 0)
                            + panel.layout.orbTop + panel.layout.orbFrame
                    Text {
                        id: foundMark
                        objectName: "foundMark"
                        visible: panel.source.found
                        y: panel.layout.foundTop
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: qsTr("Настройка нашлась")
                        font.capitalization: Font.AllUppercase
                        font.pixelSize: panel.fonts.caption
                        font.weight: Font.Bold
                        font.letterSpacing: panel.layout.foundTracking
                        color: SkyInk.gold
                    }
                    Item {
                        objectName: "orbFrame"
                        width: panel.layout.orbFrame
                        height: panel.layout.orbFrame
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.bottom: parent.bottom
                        SkyOrbButton {
                            id: orb
                            objectName: "orb"
                            width: panel.layout.orbDesign
                            height: panel.layout.orbDesign
                            anchors.centerIn: parent
                            scale: panel.layout.orbScale
                            phase: panel.source.orbPhase
                            isFailed: panel.source.orbFailed
                            face: SkyOrbFace.Power
                            paused: !panel.onScreen
                            focus: !panel.source.showsSetupScreen
                            onAction: panel.source.toggle()
                        }
                    }
                }

                // The status line, pulled up under the orb.
                Item {
                    width: parent.width
                    height: statusLine.implicitHeight + panel.layout.statusTop
                    SkyStatusLine {
                        id: statusLine
                        objectName: "statusLine"
                        y: panel.layout.statusTop
                        width: parent.width
                        word: panel.source.word
                        since: panel.source.since
                        paused: !panel.onScreen
                    }
                }

                SkyGlass {
                    id: approvalCard
                    objectName: "approvalCard"
                    visible: panel.source.showsApproval
                    width: parent.width
                    height: visible ? approval.implicitHeight + 2 * panel.layout.approvalPadding : 0
                    // The card asks the user to act: when it comes while the
                    // panel shows, it comes into view, once its own bindings
                    // have settled.
                    onVisibleChanged: {
                        if (visible && panel.onScreen)
                            showCard.start()
                    }
                    Timer {
                        id: showCard
                        interval: 0
                        onTriggered: {
                            approval.forceLayout()
                            panel.reveal(approvalCard)
                        }
                    }
                    cornerRadius: panel.layout.cardRadius
                    isRaised: true
                    Column {
                        id: approval
                        x: panel.layout.approvalPadding
                        y: panel.layout.approvalPadding
                        width: parent.width - 2 * panel.layout.approvalPadding
                        spacing: panel.layout.approvalSpacing
                        Text {
                            objectName: "approvalTitle"
                            // What the card asks is read out as it is shown:
                            // a first installation or an update.
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            width: parent.width
                            wrapMode: Text.WordWrap
                            text: panel.source.approvalTitle
                            color: SkyInk.primary
                            font.pixelSize: panel.fonts.headline
                            font.weight: Font.DemiBold
                        }
                        // What the press leads to: nothing is installed
                        // before the user allows it in the system's window.
                        Text {
                            objectName: "approvalText"
                            width: parent.width
                            visible: !panel.source.approvalStarting
                            wrapMode: Text.WordWrap
                            text: panel.source.approvalAsk
                            color: SkyInk.secondary
                            font.pixelSize: panel.fonts.callout
                        }
                        Text {
                            objectName: "approvalStarting"
                            width: parent.width
                            visible: panel.source.approvalStarting
                            wrapMode: Text.WordWrap
                            text: panel.source.approvalStartingText
                            color: SkyInk.secondary
                            font.pixelSize: panel.fonts.callout
                        }
                        GoldButton {
                            objectName: "approveButton"
                            visible: panel.source.showsApproveButton
                            width: parent.width
                            text: qsTr("Открыть окно установки")
                            isQuiet: false
                            glow: false
                            onClicked: panel.source.approve()
                        }
                    }
                }

                Text {
                    objectName: "message"
                    visible: panel.source.showsMessage
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: panel.source.message
                    color: SkyInk.secondary
                    font.pixelSize: panel.fonts.callout
                }

                // The commands the message asks the user to run as root,
                // each on its own in monospace with its own copy button: they
                // go into a terminal by copy, not by retyping. A command's
                // lines break at its spaces, never inside a word: it is as
                // wide as its longest word (its path), so that no part of
                // the next word ("--allow-") fits beside it.
                Column {
                    objectName: "startCommand"
                    visible: panel.source.commands.length > 0
                    width: parent.width
                    spacing: panel.layout.setupLineSpacing
                    Repeater {
                        model: panel.source.commands
                        delegate: Column {
                            id: commandRow
                            required property string modelData
                            required property int index
                            objectName: "command" + commandRow.index
                            width: parent.width
                            spacing: panel.layout.setupLineSpacing / 2
                            FontMetrics {
                                id: commandMetrics
                                font: commandText.font
                            }
                            TextEdit {
                                id: commandText
                                objectName: "startCommandText"
                                width: Math.min(parent.width, Math.ceil(commandMetrics.advanceWidth(
                                    commandRow.modelData.split(" ").reduce((a, b) => b.length > a.length ? b : a, ""))) + 2)
                                readOnly: true
                                selectByMouse: true
                                wrapMode: TextEdit.WordWrap
                                textFormat: TextEdit.PlainText
                                text: commandRow.modelData
                                color: SkyInk.primary
                                selectionColor: SkyInk.withOpacity(SkyInk.gold, 0.45)
                                font.family: "monospace"
                                font.pixelSize: panel.fonts.callout
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }
                            TextButton {
                                objectName: "copyStartCommand"
                                source: panel.source
                                fonts: panel.fonts
                                anchors.right: parent.right
                                text: qsTr("Копировать")
                                Accessible.description: commandRow.modelData
                                onPressed: panel.source.copyCommand(commandRow.index)
                            }
                        }
                    }
                }

                // The server card.
                ServerCard {
                    id: serverCard
                    source: panel.source
                    fonts: panel.fonts
                    shown: panel.onScreen
                }

                // The games card, while the setup routes games.
                GamesCard {
                    source: panel.source
                    fonts: panel.fonts
                }

                // The keep-on card.
                SkyGlass {
                    objectName: "keepOnCard"
                    width: parent.width
                    height: keepOnRow.height
                    cornerRadius: panel.layout.cardRadius
                    isRaised: true
                    GlassSwitchRow {
                        id: keepOnRow
                        objectName: "keepOnSwitch"
                        x: panel.layout.cardSide
                        width: parent.width - 2 * panel.layout.cardSide
                        height: implicitHeight
                        isOn: panel.source.keepOn
                        labelText: qsTr("Включать автоматически")
                        onAction: (value) => panel.source.setKeepOn(value)
                        Column {
                            width: parent.width
                            spacing: panel.layout.labelSpacing
                            Text {
                                text: qsTr("Включать автоматически")
                                color: SkyInk.primary
                                font.pixelSize: panel.fonts.body
                                font.weight: Font.DemiBold
                            }
                            Text {
                                width: parent.width
                                wrapMode: Text.WordWrap
                                text: qsTr("после перезагрузки и смены сети")
                                color: SkyInk.tertiary
                                font.pixelSize: panel.fonts.caption
                            }
                        }
                    }
                }

                // The setup line: one row when it fits, else the text over the buttons.
                SetupLine {
                    source: panel.source
                    fonts: panel.fonts
                }

                Item {
                    id: bottomSpace
                    width: 1
                    height: panel.layout.controlsBottom - controls.spacing
                }
            }
        }
    }

    // The scroll indicator, shown while the content does not fit.
    Rectangle {
        objectName: "scrollIndicator"
        visible: scroller.interactive
        z: 1
        x: parent.width - 5
        y: scroller.visibleArea.yPosition * scroller.height
        width: 3
        height: scroller.visibleArea.heightRatio * scroller.height
        radius: 1.5
        color: SkyInk.faint
    }

    // ---- the footer (from the tray only), always at the bottom ----
    PanelFooter {
        id: footer
        y: parent.height - height
        source: panel.source
        fonts: panel.fonts
    }

    // The focus ring: one frame around the control that has the keyboard
    // focus.
    Rectangle {
        id: focusRing
        objectName: "focusRing"
        readonly property Item target: panel.focusedItem
        readonly property bool shows: panel.keyboardFocus && target !== null && target.visible
                                      && target.activeFocusOnTab && panel.holds(target)
        readonly property rect box: shows ? focusRing.boxOf(target) : Qt.rect(0, 0, 0, 0)
        readonly property real outset: 3
        visible: shows
        z: 3
        x: box.x - outset
        y: box.y - outset
        width: box.width + 2 * outset
        height: box.height + 2 * outset
        radius: Math.abs(box.width - box.height) < 2 ? width / 2 : Math.min(height / 2, 12)
        color: "transparent"
        border.width: 2
        border.color: SkyInk.gold

        // The item's box in the panel. It reads the place of every item
        // from the item up to the panel, so that the ring follows any of
        // them moving, not only the item itself: the setup screen's field
        // moves when the text above it wraps anew, a card when the list
        // scrolls.
        function boxOf(item: Item): rect {
            var moved = 0
            var p = item
            while (p !== null && p !== panel) {
                moved += 0 * (p.x + p.y)
                p = p.parent
            }
            return panel.mapFromItem(item, moved, moved, item.width, item.height)
        }
    }
}
