import QtQuick
import QtQuick.Shapes
import QueltDesign

// The list row of one entrance: an optional leading symbol, the name and an
// optional second line, its latency and a check mark on the chosen one. A
// plain row: the caller handles taps (the whole row takes them, also when
// dimmed). Texts are shown as they stand; the colours are fixed inks.
Item {
    id: row
    property string title
    property string subtitle           // "" is no second line; " " is a blank one
    property entrancePing ping
    property bool isSelected: false
    property bool isDimmed: false
    property string leading            // a symbol name; "" for none

    EntranceRowLookSource {
        id: looks
        ping: row.ping
    }
    readonly property entranceRowLook look: looks.look
    readonly property bool hasLeading: leading.length > 0
    readonly property bool showsSubtitle: subtitle.length > 0
    readonly property real textX: hasLeading ? look.leadingFrame + look.spacing : 0
    readonly property real pingWidth: pingSlot.visible ? pingSlot.width + look.spacing : 0
    readonly property real textWidth: Math.max(0, width - textX - look.spacing - look.spacerMinimum
                                                  - look.spacing - pingWidth - look.checkFrame)

    implicitWidth: textX + texts.implicitWidth + 2 * look.spacing + look.spacerMinimum + pingWidth + look.checkFrame
    implicitHeight: Math.max(texts.implicitHeight, pingSlot.height, look.checkFrame) + 2 * look.verticalPadding
    opacity: isDimmed ? look.dimmedOpacity : 1

    Accessible.role: Accessible.Button
    Accessible.name: SkyCardLooks.entranceSpoken(title, subtitle, ping)
    Accessible.selectable: true
    Accessible.selected: isSelected

    SkySymbol {
        objectName: "entranceLeading"
        visible: row.hasLeading
        x: (row.look.leadingFrame - width) / 2
        anchors.verticalCenter: parent.verticalCenter
        name: row.leading
        size: row.look.leadingSize
        weight: Font.DemiBold
        color: SkyInk.gold
    }

    Column {
        id: texts
        x: row.textX
        anchors.verticalCenter: parent.verticalCenter
        width: row.textWidth
        spacing: row.look.textSpacing
        Text {
            objectName: "entranceTitle"
            width: parent.width
            text: row.title
            textFormat: Text.PlainText
            color: SkyInk.primary
            font.pixelSize: row.look.titleSize
            font.weight: Font.DemiBold
            maximumLineCount: row.look.titleLines
            wrapMode: row.look.titleLines === 1 ? Text.NoWrap : Text.WordWrap
            elide: Text.ElideRight
        }
        Text {
            objectName: "entranceSubtitle"
            visible: row.showsSubtitle
            width: parent.width
            text: row.subtitle
            textFormat: Text.PlainText
            color: SkyInk.secondary
            font.pixelSize: row.look.subtitleSize
            maximumLineCount: row.look.subtitleLines
            wrapMode: Text.WordWrap
            elide: Text.ElideRight
        }
    }

    Item {
        id: pingSlot
        objectName: "entrancePing"
        visible: pingText.text.length > 0 || row.look.showsProgress
        x: row.width - row.look.checkFrame - row.look.spacing - width
        anchors.verticalCenter: parent.verticalCenter
        width: row.look.showsProgress ? row.look.progressSize : pingText.implicitWidth
        height: row.look.showsProgress ? row.look.progressSize : pingText.implicitHeight
        Text {
            id: pingText
            anchors.centerIn: parent
            visible: !row.look.showsProgress
            text: row.look.pingText
            textFormat: Text.PlainText
            color: row.look.pingColor
            font.pixelSize: row.ping.isSilent ? row.look.silentSize : row.look.pingSize
            font.weight: row.ping.isSilent ? Font.Normal : Font.DemiBold
        }
        Shape {
            id: progress
            objectName: "entranceProgress"
            anchors.fill: parent
            visible: row.look.showsProgress
            ShapePath {
                strokeColor: SkyInk.tertiary
                strokeWidth: 2
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                PathAngleArc {
                    centerX: progress.width / 2; centerY: progress.height / 2
                    radiusX: progress.width / 2 - 1; radiusY: radiusX
                    startAngle: 0; sweepAngle: 270
                }
            }
            RotationAnimation on rotation {
                running: progress.visible
                from: 0; to: 360
                duration: row.look.progressDuration
                loops: Animation.Infinite
            }
        }
    }

    SkySymbol {
        objectName: "entranceCheck"
        x: row.width - row.look.checkFrame + (row.look.checkFrame - width) / 2
        anchors.verticalCenter: parent.verticalCenter
        name: "checkmark"
        size: row.look.checkSize
        weight: Font.Bold
        color: SkyInk.gold
        opacity: row.isSelected ? 1 : 0
    }
}
