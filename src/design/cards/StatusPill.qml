import QtQuick
import QueltDesign

// A capsule with a coloured dot and a short upper-case word that states a
// status in one of five tones (StatusPillTone.Ok, Muted, Sun, Bad, Paper).
// The word is the design's text for the key `text`, or `verbatim` as it
// stands when set; it is never cut or wrapped: the pill grows instead. Its
// colours follow the tone alone.
Item {
    id: pill
    property string text  // a key of the design's texts
    // Optional: when set (even to "") it is shown as it stands instead of `text`.
    property alias verbatim: looks.verbatim
    property int tone: StatusPillTone.Muted

    StatusPillLookSource {
        id: looks
        tone: pill.tone
        text: pill.text
    }
    readonly property statusPillLook look: looks.look
    readonly property bool showsWord: look.word.length > 0

    implicitWidth: 2 * look.horizontalPadding + look.dotSize
                   + (showsWord ? look.spacing + word.implicitWidth : 0)
    implicitHeight: Math.max(look.minimumHeight,
                             Math.max(look.dotSize, word.implicitHeight) + 2 * look.verticalPadding)

    Accessible.role: Accessible.StaticText
    Accessible.name: look.word

    Rectangle {
        objectName: "pillBackground"
        anchors.fill: parent
        radius: height / 2
        color: pill.look.background
    }
    Rectangle {
        objectName: "pillDot"
        x: pill.look.horizontalPadding
        anchors.verticalCenter: parent.verticalCenter
        width: pill.look.dotSize
        height: pill.look.dotSize
        radius: width / 2
        color: pill.look.foreground
    }
    Text {
        id: word
        objectName: "pillWord"
        visible: pill.showsWord
        x: pill.look.horizontalPadding + pill.look.dotSize + pill.look.spacing
        anchors.verticalCenter: parent.verticalCenter
        text: pill.look.word
        textFormat: Text.PlainText
        color: pill.look.foreground
        font: pill.look.font
        Accessible.ignored: true
    }
}
