import QtQuick
import QueltDesign

// The placeholder of a timeline row while the timeline loads: glass bones
// where the time, the poster, the title (`titleWidth` wide) and the subtitle
// go, at the row's standard-size geometry whatever the text size, and nothing
// for the toggle. Not announced by assistive technology.
Item {
    id: skeleton
    property real titleWidth: 0
    readonly property timelineSkeletonLook look: TimelineLooks.skeleton
    readonly property real posterX: look.timeColumn + look.spacing
    readonly property real textX: posterX + look.posterWidth + look.spacing

    width: parent ? parent.width : implicitWidth
    implicitWidth: textX + Math.max(titleWidth, look.subtitleBarWidth)
    implicitHeight: Math.max(look.posterHeight, texts.height) + 2 * look.verticalPadding
    Accessible.ignored: true

    GlassBone {
        objectName: "skeletonTime"
        anchors.verticalCenter: parent.verticalCenter
        width: skeleton.look.timeBarWidth
        height: skeleton.look.timeBarHeight
        cornerRadius: skeleton.look.barRadius
    }
    GlassBone {
        objectName: "skeletonPoster"
        x: skeleton.posterX
        anchors.verticalCenter: parent.verticalCenter
        width: skeleton.look.posterWidth
        height: skeleton.look.posterHeight
        cornerRadius: skeleton.look.posterRadius
    }
    Column {
        id: texts
        x: skeleton.textX
        anchors.verticalCenter: parent.verticalCenter
        spacing: skeleton.look.textSpacing
        GlassBone {
            objectName: "skeletonTitle"
            width: skeleton.titleWidth
            height: skeleton.look.titleBarHeight
            cornerRadius: skeleton.look.barRadius
        }
        GlassBone {
            objectName: "skeletonSubtitle"
            width: skeleton.look.subtitleBarWidth
            height: skeleton.look.subtitleBarHeight
            cornerRadius: skeleton.look.barRadius
        }
    }
}
