pragma ComponentBehavior: Bound
import QtQuick
import QueltDesign
import VeskShell

// The setup screen of the connection panel, while there is no setup: the
// wordmark, what a setup is, the field for a link and the offer from outside.
Column {
    id: setupScreen
    required property ConnectionPanelSource source
    required property panelFonts fonts
    // Whether the panel's window shows.
    required property bool shown
    readonly property panelLayout layout: setupScreen.source.layout

    function focusField() {
        field.forceActiveFocus()
    }

    objectName: "setupScreen"
    visible: setupScreen.source.showsSetupScreen
    x: setupScreen.layout.setupSide
    width: parent.width - 2 * setupScreen.layout.setupSide
    spacing: setupScreen.layout.setupSpacing

    Item { width: 1; height: setupScreen.layout.wordmarkTop - setupScreen.spacing }
    VeskWordmark {
        anchors.horizontalCenter: parent.horizontalCenter
        markWidth: setupScreen.layout.wordmarkWidth
        lit: true
        Accessible.name: "Vesk"
    }
    Text {
        objectName: "setupTitle"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        textFormat: Text.PlainText
        text: setupScreen.source.setupTitle
        color: SkyInk.primary
        font.pixelSize: setupScreen.fonts.title3
        font.weight: Font.DemiBold
    }
    Text {
        objectName: "setupExplanation"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        // Names the user's setup, a text of the service.
        textFormat: Text.PlainText
        text: setupScreen.source.setupExplanation
        color: SkyInk.secondary
        font.pixelSize: setupScreen.fonts.callout
    }
    SkyGlass {
        width: parent.width
        height: field.implicitHeight + 2 * setupScreen.layout.fieldVertical
        cornerRadius: setupScreen.layout.fieldRadius
        isRaised: false
        TextInput {
            id: field
            objectName: "linkField"
            x: setupScreen.layout.fieldSide
            width: parent.width - 2 * setupScreen.layout.fieldSide
            anchors.verticalCenter: parent.verticalCenter
            clip: true
            // Only on screen: a field with the focus blinks its cursor even
            // in the kept window while it is hidden, waking the program.
            focus: setupScreen.source.showsSetupScreen && setupScreen.shown
            activeFocusOnTab: true
            color: SkyInk.primary
            selectionColor: SkyInk.withOpacity(SkyInk.gold, 0.45)
            font.pixelSize: setupScreen.fonts.body
            text: setupScreen.source.link
            onTextEdited: setupScreen.source.link = field.text
            // A pasted link takes the whole field rather than landing inside
            // the one already there (ConnectionPanel::pasted), whichever way
            // it is pasted: the paste keys (Ctrl+V, Shift+Insert) or a middle
            // click with the primary selection.
            Keys.onPressed: (event) => {
                if (!event.matches(StandardKey.Paste)
                        && !(event.key === Qt.Key_Insert && event.modifiers === Qt.ShiftModifier))
                    return
                event.accepted = true
                field.placeCursor(setupScreen.source.paste(field.selectionStart, field.selectionEnd))
            }
            function placeCursor(cursor: int) {
                field.deselect()
                field.cursorPosition = cursor
            }
            MouseArea {
                objectName: "linkFieldMiddleClick"
                anchors.fill: parent
                acceptedButtons: Qt.MiddleButton
                cursorShape: Qt.IBeamCursor
                onPressed: (mouse) => {
                    field.forceActiveFocus()
                    field.placeCursor(setupScreen.source.pasteSelection(field.positionAt(mouse.x, mouse.y)))
                }
            }
            onAccepted: setupScreen.source.add()
            Accessible.role: Accessible.EditableText
            Accessible.name: qsTr("Ссылка на настройку")
            Text {
                anchors.fill: parent
                visible: field.text.length === 0
                text: qsTr("Ссылка на настройку")
                color: SkyInk.tertiary
                font: field.font
                elide: Text.ElideRight
            }
        }
    }
    Text {
        objectName: "addError"
        visible: setupScreen.source.showsAddError
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: setupScreen.source.addError
        color: SkyInk.warning
        font.pixelSize: setupScreen.fonts.callout
    }
    GoldButton {
        objectName: "addButton"
        width: parent.width
        text: setupScreen.source.addTitle
        isQuiet: setupScreen.source.addQuiet
        enabled: !setupScreen.source.addQuiet
        glow: false
        onClicked: setupScreen.source.add()
    }
    // Declines a link offered from outside: the setup stays.
    TextButton {
        source: setupScreen.source
        fonts: setupScreen.fonts
        objectName: "keepSetup"
        visible: setupScreen.source.replacing
        enabled: !setupScreen.source.adding
        anchors.horizontalCenter: parent.horizontalCenter
        text: qsTr("Оставить текущую")
        font.pixelSize: setupScreen.fonts.callout
        onPressed: if (enabled) setupScreen.source.keepCurrent()
    }
    Item { width: 1; height: setupScreen.layout.addBottom - setupScreen.spacing }
}
