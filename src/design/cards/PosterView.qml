pragma ComponentBehavior: Bound
import QtQuick
import QueltDesign

// A title's poster, filling the size it is given, in a rounded frame with a
// one-pixel border: the picture at `source` once loaded (a landscape picture
// fitted to the width over a blurred, enlarged copy of itself), a skeleton
// while it loads, or the title's first letter on the kind's colour when there
// is no picture. It loads nothing itself: the owner passes the phase. With
// `animated`, a loaded picture fades in and out.
Item {
    id: poster
    property int phase: PosterPhase.Missing
    property url source
    property bool landscape: false
    property string title
    property int kind: SkyTitleKind.Other
    property real cornerRadius: 0
    property bool animated: false

    PosterLookSource {
        id: looks
        title: poster.title
        kind: poster.kind
        posterWidth: poster.width
        scale: Screen.devicePixelRatio
    }
    readonly property posterLook look: looks.look
    readonly property bool loaded: phase === PosterPhase.Loaded
    readonly property bool effects: GraphicsInfo.api !== GraphicsInfo.Software

    Accessible.ignored: true

    Rectangle {
        id: frameShape
        anchors.fill: parent
        radius: Math.min(poster.cornerRadius, Math.min(width, height) / 2)
        visible: false
    }

    Item {
        id: content
        anchors.fill: parent
        clip: true
        layer.enabled: poster.effects
        layer.effect: SkyBlurEffect { mask: frameShape }

        SkeletonBlock {
            objectName: "posterSkeleton"
            anchors.fill: parent
            visible: poster.phase === PosterPhase.Loading
            cornerRadius: poster.cornerRadius
        }

        Item {
            id: placeholder
            objectName: "posterPlaceholder"
            anchors.fill: parent
            visible: poster.phase === PosterPhase.Missing
            Rectangle {
                anchors.fill: parent
                color: poster.look.ground
            }
            Rectangle {
                anchors.fill: parent
                color: poster.look.kindColor
            }
            Text {
                objectName: "posterInitial"
                anchors.fill: parent
                text: poster.look.initial
                textFormat: Text.PlainText
                color: poster.look.letterColor
                font.pixelSize: poster.look.letterSize
                font.weight: Font.ExtraBold
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                maximumLineCount: 1
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: Math.floor(poster.look.letterSize * poster.look.letterMinimumScale)
            }
        }

        Item {
            id: picture
            objectName: "posterPicture"
            anchors.fill: parent
            visible: opacity > 0
            opacity: poster.loaded ? 1 : 0
            Behavior on opacity {
                enabled: poster.animated
                NumberAnimation { duration: poster.look.fadeDuration; easing: SkyMotion.easeInOut }
            }

            Image {
                objectName: "posterPortrait"
                anchors.fill: parent
                visible: !poster.landscape
                source: poster.loaded && !poster.landscape ? poster.source : ""
                fillMode: Image.PreserveAspectCrop
                smooth: true
                asynchronous: true
            }
            Item {
                objectName: "posterLandscape"
                anchors.fill: parent
                visible: poster.landscape
                PosterBackdrop {
                    objectName: "posterBackdrop"
                    anchors.fill: parent
                    source: poster.loaded && poster.landscape ? poster.source : ""
                }
                Rectangle {
                    anchors.fill: parent
                    color: poster.look.veil
                }
                Image {
                    id: fitted
                    objectName: "posterFitted"
                    width: parent.width
                    height: implicitWidth > 0 ? width * implicitHeight / implicitWidth : 0
                    anchors.centerIn: parent
                    source: poster.loaded && poster.landscape ? poster.source : ""
                    fillMode: Image.PreserveAspectFit
                    smooth: true
                    asynchronous: true
                    SkyDropShadow {
                        blur: poster.look.shadowRadius
                        color: poster.look.shadow
                        offsetY: poster.look.shadowY
                    }
                }
            }
        }
    }

    SkyInsideBorder {
        objectName: "posterBorder"
        anchors.fill: parent
        cornerRadius: frameShape.radius
        lineWidth: poster.look.hairline
        color: poster.look.line
    }
}
