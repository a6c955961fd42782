pragma ComponentBehavior: Bound
import QtQuick
import QueltDesign

// A centred status word and, under it, the time elapsed since `since`,
// redrawn on every whole second. It always takes at least 56 points of
// height, so the layout around it does not jump; assistive technology reads it
// as one element (the word, then the elapsed time in words). While paused
// (not on screen) the clock stands still and asks for no timer; going on, it
// shows the present time at once, its digits jumping instead of rolling.
Item {
    id: line
    property string word                // empty: no word line
    property date since                 // no clock while it is not a valid date
    property bool paused: false
    SkyStatusLineLookSource {
        id: looks
    }
    readonly property skyStatusLineLook lineLook: looks.look
    readonly property bool hasWord: word.length > 0

    implicitHeight: Math.max(lineLook.height, column.implicitHeight)
    implicitWidth: column.implicitWidth

    Accessible.role: Accessible.StaticText
    Accessible.name: SkyLooks.joinSpoken([word, clock.running ? clock.spoken : ""])
    Accessible.ignored: !hasWord && !clock.running

    SkyElapsedClock {
        id: clock
        since: line.since
    }
    // In this order: the jump to the present time is made with rolling off.
    onPausedChanged: {
        clockText.rolls = false
        clock.paused = line.paused
        clockText.rolls = Qt.binding(() => line.lineLook.rolls)
    }

    Item {
        id: block
        anchors.fill: parent
        // The shadows need shaders; the software renderer draws the text plain.
        layer.enabled: (line.hasWord || clock.running) && GraphicsInfo.api !== GraphicsInfo.Software
        // Two shadows: the wide one under the text with its tight one. The
        // layer comes to the effect as `text`, since `source` is the tight
        // shadow's picture.
        layer.samplerName: "text"
        layer.effect: SkyShadowEffect {
            id: wide
            property Item text
            verticalOffset: line.lineLook.shadow1Y
            radius: line.lineLook.shadow1Radius
            color: line.lineLook.shadow1
            source: tightPicture
            SkyShadowEffect {
                id: tight
                anchors.fill: parent
                visible: false
                verticalOffset: line.lineLook.shadow0Y
                radius: line.lineLook.shadow0Radius
                color: line.lineLook.shadow0
                source: wide.text
            }
            ShaderEffectSource {
                id: tightPicture
                sourceItem: tight
                visible: false
            }
        }

        Column {
            id: column
            width: parent.width
            spacing: line.lineLook.spacing

            Item {
                id: wordBox
                width: parent.width
                height: line.hasWord ? wordText.implicitHeight : 0
                visible: line.hasWord || leaving.opacity > 0

                // The word that is leaving: fades out while sinking 5 points.
                Text {
                    id: leaving
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    textFormat: Text.PlainText
                    color: SkyInk.sky
                    font: wordText.font
                    opacity: 0
                }
                Text {
                    id: wordText
                    objectName: "statusWord"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: line.word
                    textFormat: Text.PlainText
                    color: SkyInk.sky
                    font.pixelSize: line.lineLook.wordSize
                    font.weight: Font.DemiBold
                    font.letterSpacing: line.lineLook.wordTracking
                    maximumLineCount: line.lineLook.wordLines
                    // Enlarged text has no line limit and wraps to show every line.
                    wrapMode: line.lineLook.wordLines === 1 ? Text.NoWrap : Text.WordWrap
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: Math.floor(line.lineLook.wordSize * line.lineLook.wordMinimumScale)
                }
            }

            SkyRollingText {
                id: clockText
                objectName: "statusClock"
                width: parent.width
                height: implicitHeight
                text: clock.text
                visible: clock.running || opacity > 0
                opacity: clock.running ? 1 : 0
                color: SkyInk.sky
                font.pixelSize: line.lineLook.clockSize
                font.weight: Font.DemiBold
                rolls: line.lineLook.rolls
                spring: line.lineLook.rollSpring
                damping: line.lineLook.rollDamping
                epsilon: line.lineLook.rollEpsilon
                Accessible.name: clock.spoken
                Behavior on opacity { NumberAnimation { duration: line.lineLook.transitionDuration; easing: line.lineLook.curve } }
            }
        }
    }

    property string shownWord: ""
    onWordChanged: {
        if (word === shownWord) return
        leaving.text = shownWord
        shownWord = word
        swap.restart()
    }
    Component.onCompleted: {
        shownWord = word
        clock.paused = paused
    }

    ParallelAnimation {
        id: swap
        readonly property int duration: line.lineLook.transitionDuration
        NumberAnimation { target: leaving; property: "opacity"; from: 1; to: 0; duration: swap.duration; easing: line.lineLook.curve }
        NumberAnimation { target: leaving; property: "y"; from: 0; to: line.lineLook.wordShift; duration: swap.duration; easing: line.lineLook.curve }
        NumberAnimation { target: wordText; property: "opacity"; from: 0; to: 1; duration: swap.duration; easing: line.lineLook.curve }
        NumberAnimation { target: wordText; property: "y"; from: -line.lineLook.wordShift; to: 0; duration: swap.duration; easing: line.lineLook.curve }
    }
}
