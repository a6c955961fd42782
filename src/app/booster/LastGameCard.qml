pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Shapes
import QueltDesign
import VeskShell

// The connection panel's card of the game played last or now: its picture,
// a status pill, its logo or name, and a play button while it can be
// started and is not running. Texts from outside are shown as plain text.
Item {
    id: card
    property string name
    property string note
    property bool playing
    property bool canPlay
    property url art
    property url logo
    signal played()

    readonly property bool shaders: GraphicsInfo.api !== GraphicsInfo.Software

    implicitWidth: 340
    implicitHeight: 122

    // A screen reader tells the game and its state as one piece.
    Accessible.role: Accessible.Grouping
    Accessible.name: card.name
    Accessible.description: card.note

    // The gradient, the artwork and the scrims, painted once into one
    // image: nothing of it is drawn again while the card stays the same.
    LastGameBackdrop {
        objectName: "backdrop"
        anchors.fill: parent
        art: card.art
        radius: 16
    }
    Rectangle {
        anchors.fill: parent
        radius: 16
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.14)
    }

    // The state pill.
    Rectangle {
        objectName: "pill"
        x: 12
        y: 12
        // One line: a status longer than the card is wide is cut off at
        // its end.
        height: 24
        width: pillRow.implicitWidth + 20
        radius: 12
        color: Qt.rgba(4 / 255, 10 / 255, 30 / 255, 0.55)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.16)
        Row {
            id: pillRow
            anchors.verticalCenter: parent.verticalCenter
            x: 10
            spacing: 6
            Rectangle {
                objectName: "playingDot"
                visible: card.playing
                anchors.verticalCenter: parent.verticalCenter
                width: 6
                height: 6
                radius: 3
                color: SkyInk.gold
                SkyDropShadow {
                    objectName: "playingGlow"
                    ellipse: true
                    blur: 3
                    color: SkyInk.withOpacity(SkyInk.gold, 0.8)
                }
            }
            Text {
                objectName: "note"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, card.width - 44 - (card.playing ? 12 : 0))
                text: card.note
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: "white"
                font.pixelSize: 12  // 11.5 points; pixel sizes are whole
                font.weight: Font.DemiBold
            }
        }
    }

    // The title row: the logo or the name, and the play button.
    Item {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 12
        height: Math.max(titleBox.height, playButton.visible ? playButton.height : 0)

        Item {
            id: titleBox
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            width: parent.width - (playButton.visible ? playButton.width + 8 : 0)
            height: logoImage.visible ? logoImage.paintedHeight : nameText.height

            // Built only where shaders draw them: the software renderer draws
            // no shader effect. Each reads its text or logo as the picture
            // on screen (a fitted logo lies in part of its box). A Repeater,
            // not a Loader: Qt 6.4's Loader refuses to make the components
            // of a file whose components are bound to it.
            Repeater {
                model: card.shaders ? 1 : 0
                delegate: SkyShadowEffect {
                    objectName: "logoShadow"
                    anchors.fill: logoImage
                    source: logoPicture
                    visible: logoImage.visible
                    color: SkyInk.shade(0.55)
                    radius: 5
                    verticalOffset: 3
                    ShaderEffectSource {
                        id: logoPicture
                        sourceItem: logoImage
                        visible: false
                    }
                }
            }
            Repeater {
                model: card.shaders ? 1 : 0
                delegate: SkyShadowEffect {
                    objectName: "nameShadow"
                    anchors.fill: nameText
                    source: namePicture
                    visible: nameText.visible
                    color: SkyInk.shade(0.5)
                    radius: 4
                    verticalOffset: 2
                    ShaderEffectSource {
                        id: namePicture
                        sourceItem: nameText
                        visible: false
                    }
                }
            }
            Image {
                id: logoImage
                objectName: "logo"
                anchors.left: parent.left
                anchors.bottom: parent.bottom
                width: Math.min(122, parent.width)
                height: 44
                visible: String(card.logo) !== "" && status === Image.Ready
                source: card.logo
                fillMode: Image.PreserveAspectFit
                horizontalAlignment: Image.AlignLeft
                verticalAlignment: Image.AlignBottom
                // A dark logo comes as a white silhouette from the provider.
                cache: false
            }
            Text {
                id: nameText
                objectName: "name"
                anchors.left: parent.left
                anchors.bottom: parent.bottom
                width: parent.width
                visible: !logoImage.visible
                text: card.name
                textFormat: Text.PlainText
                // Lines break between words; a word longer than the line
                // ("shooter.x86_64" beside the play button) is cut off with
                // an ellipsis, never broken in two.
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: SkyInk.primary
                font.pixelSize: 18
                font.weight: Font.Black
            }
        }

        Rectangle {
            id: playButton
            objectName: "playButton"
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            visible: card.canPlay && !card.playing
            height: 32
            width: playRow.implicitWidth + 28
            radius: 16
            color: mouse.pressed ? Qt.rgba(1, 1, 1, 0.26) : Qt.rgba(1, 1, 1, 0.18)
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.35)
            activeFocusOnTab: visible
            Accessible.role: Accessible.Button
            Accessible.name: qsTr("Играть")
            Accessible.onPressAction: card.played()
            Keys.onPressed: (event) => {
                if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                    event.accepted = true
                    if (!event.isAutoRepeat)
                        card.played()
                }
            }
            Row {
                id: playRow
                anchors.centerIn: parent
                spacing: 6
                Shape {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 11
                    height: 12
                    ShapePath {
                        fillColor: "white"
                        strokeColor: "transparent"
                        PathSvg { path: "M 1 0 L 11 6 L 1 12 Z" }
                    }
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Играть")
                    color: "white"
                    font.pixelSize: 13
                    font.bold: true
                }
            }
            MouseArea {
                id: mouse
                anchors.fill: parent
                onClicked: card.played()
            }
        }
    }
}
