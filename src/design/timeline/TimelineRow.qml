pragma ComponentBehavior: Bound
import QtQuick
import QueltDesign

// One release of a timeline: its time of day (the clock over a smaller day
// period, or "весь день"), the poster, the title over a subtitle line with the
// kind's symbol, and a follow (`Bookmark`) or reminder (`Bell`) toggle at the
// trailing edge. Texts are shown as they stand. At the accessibility text
// sizes the time column and the poster leave and the time moves into the
// subtitle line.
//
// With `opens` set the row's content is a button that emits `open()` (it dims
// while pressed); without it the content only reads as one element. The
// toggle emits `follow()`; the owner passes `isFollowing` back.
Item {
    id: row
    // Optional: leave it unset, or set `undefined`, for a release that runs all day.
    property alias time: looks.time
    property bool showsTime: true
    property int accessory: TimelineAccessory.Bookmark
    property string title
    property string subtitle
    property int kind: SkyTitleKind.Other
    property bool isFollowing: false
    property bool opens: false
    // Made once, when the row is made, in a 44 x 66 point slot.
    property Component poster
    signal follow()
    signal open()

    TimelineRowLookSource {
        id: looks
        showsTime: row.showsTime
        title: row.title
        subtitle: row.subtitle
        isFollowing: row.isFollowing
        kind: row.kind
        accessory: row.accessory
    }
    readonly property timelineRowLook look: looks.look

    readonly property real timeX: 0
    readonly property real posterX: look.showsTimeColumn ? look.timeWidth + look.labelSpacing : 0
    readonly property real textX: posterX + (look.showsPoster ? look.posterWidth + look.labelSpacing : 0)
    readonly property real labelHeight: Math.max(timeColumn.visible ? timeColumn.height : 0,
                                                 look.showsPoster ? look.posterHeight : 0,
                                                 texts.height)

    width: parent ? parent.width : implicitWidth
    implicitWidth: textX + Math.max(titleText.implicitWidth, subtitleLine.implicitWidth) + toggle.width
    implicitHeight: Math.max(labelHeight, toggle.height) + 2 * look.verticalPadding

    RowPressStyle {
        id: opener
        objectName: "timelineOpener"
        width: row.width - toggle.width
        height: row.height
        enabled: row.opens
        activeFocusOnTab: row.opens
        Accessible.role: row.opens ? Accessible.Button : Accessible.StaticText
        Accessible.name: row.look.spokenLabel
        Accessible.description: row.opens ? row.look.openHint : ""
        onClicked: row.open()

        Item {
            id: label
            y: (row.height - row.labelHeight) / 2
            width: opener.width
            height: row.labelHeight

            Column {
                id: timeColumn
                objectName: "timelineTime"
                visible: row.look.showsTimeColumn
                anchors.verticalCenter: parent.verticalCenter
                width: row.look.timeWidth

                SkyFaceText {
                    id: clockText
                    objectName: "timelineClock"
                    visible: row.look.hasTime
                    width: parent.width
                    face: SkyFaceKind.Time
                    color: row.look.timeColor
                    text: row.look.clock
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: Math.floor(clockText.faceLook.size * row.look.clockMinimumScale)
                }
                Text {
                    objectName: "timelinePeriod"
                    visible: row.look.hasTime && row.look.hasPeriod
                    width: parent.width
                    text: row.look.period
                    textFormat: Text.PlainText
                    color: row.look.timeColor
                    font: row.look.periodFont
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "timelineAllDay"
                    visible: !row.look.hasTime
                    width: parent.width
                    text: row.look.allDay
                    textFormat: Text.PlainText
                    color: row.look.timeColor
                    font: row.look.periodFont
                    wrapMode: Text.WordWrap
                    maximumLineCount: row.look.allDayLines
                    elide: Text.ElideRight
                }
            }

            Loader {
                objectName: "timelinePoster"
                visible: row.look.showsPoster
                x: row.posterX
                anchors.verticalCenter: parent.verticalCenter
                width: row.look.posterWidth
                height: row.look.posterHeight
                sourceComponent: row.poster
            }

            Column {
                id: texts
                x: row.textX
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, label.width - row.textX)
                spacing: row.look.textSpacing

                SkyFaceText {
                    id: titleText
                    objectName: "timelineTitle"
                    width: parent.width
                    face: SkyFaceKind.RowTitle
                    color: SkyInk.primary
                    text: row.title
                    wrapMode: Text.Wrap
                    maximumLineCount: row.look.titleLines
                    elide: Text.ElideRight
                }
                Item {
                    id: subtitleLine
                    width: parent.width
                    height: subtitleText.height
                    implicitWidth: kindSymbol.width + row.look.subtitleSpacing + subtitleText.implicitWidth

                    SkySymbol {
                        id: kindSymbol
                        objectName: "timelineKind"
                        // On the subtitle's first baseline.
                        y: subtitleText.baselineOffset - height
                        name: row.look.kindSymbol
                        size: row.look.kindSymbolSize
                        weight: Font.DemiBold
                        color: SkyInk.tertiary
                    }
                    SkyFaceText {
                        id: subtitleText
                        objectName: "timelineSubtitle"
                        x: kindSymbol.width + row.look.subtitleSpacing
                        width: Math.max(0, parent.width - x)
                        face: SkyFaceKind.Sub
                        color: SkyInk.secondary
                        text: row.look.subtitleLine
                        wrapMode: Text.Wrap
                        maximumLineCount: row.look.subtitleLines
                        elide: Text.ElideRight
                    }
                }
            }
        }
    }

    SkyIconToggle {
        id: toggle
        objectName: "timelineToggle"
        x: row.width - width
        anchors.verticalCenter: parent.verticalCenter
        kind: row.look.toggleKind
        isOn: row.isFollowing
        subject: row.title
        onAction: row.follow()
    }
}
