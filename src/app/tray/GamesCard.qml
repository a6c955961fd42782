pragma ComponentBehavior: Bound
import QtQuick
import QueltDesign
import VeskShell

// The connection panel's games card, while the setup routes games: the games
// switch with where game traffic goes, the last game played and the row that
// opens the booster.
SkyGlass {
    id: card
    required property ConnectionPanelSource source
    required property panelFonts fonts
    readonly property panelLayout layout: card.source.layout

    objectName: "gamesCard"
    visible: card.source.showsGames
    width: parent.width
    height: visible ? gamesColumn.height : 0
    cornerRadius: card.layout.cardRadius
    isRaised: true
    Column {
        id: gamesColumn
        width: parent.width
        GlassSwitchRow {
            objectName: "gamesSwitch"
            x: card.layout.cardSide
            width: parent.width - 2 * card.layout.cardSide
            height: implicitHeight
            isOn: card.source.gamesOn
            labelText: qsTr("Игры")
            onAction: (value) => card.source.setGames(value)
            Column {
                width: parent.width
                spacing: card.layout.labelSpacing
                Text {
                    text: qsTr("Игры")
                    color: SkyInk.primary
                    font.pixelSize: card.fonts.body
                    font.weight: Font.DemiBold
                }
                Text {
                    objectName: "gamesNote"
                    width: parent.width
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: card.source.gamesNote
                    color: SkyInk.tertiary
                    font.pixelSize: card.fonts.caption
                }
            }
        }
        Item {
            objectName: "lastGame"
            visible: card.source.showsLastGame
            width: parent.width
            height: visible ? card.layout.lastGameTop + card.layout.lastGameHeight : 0
            // Made only while there is a last game. A Repeater,
            // not a Loader: a Loader makes its item in a context
            // of its own, where a bound component cannot be made.
            Repeater {
                model: card.source.showsLastGame && card.source.lastGame !== null ? 1 : 0
                delegate: LastGameCard {
                    readonly property LastGameCardSource game: card.source.lastGame
                    objectName: "lastGameCard"
                    x: card.layout.lastGameSide
                    y: card.layout.lastGameTop
                    width: parent.width - 2 * card.layout.lastGameSide
                    height: card.layout.lastGameHeight
                    name: game.name
                    note: game.note
                    playing: game.playing
                    canPlay: game.canPlay
                    art: game.art
                    logo: game.logo
                    onPlayed: game.play()
                }
            }
        }
        RowPressStyle {
            objectName: "boosterRow"
            visible: card.source.showsBooster
            width: parent.width
            height: visible ? allGames.implicitHeight + 2 * card.layout.boosterVertical : 0
            Accessible.name: qsTr("Все игры")
            onClicked: card.source.openBooster()
            Text {
                id: allGames
                x: card.layout.cardSide
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Все игры")
                color: SkyInk.primary
                font.pixelSize: card.fonts.callout
                font.weight: Font.DemiBold
            }
            SkySymbol {
                objectName: "allGamesArrow"
                anchors.right: parent.right
                anchors.rightMargin: card.layout.cardSide
                anchors.verticalCenter: parent.verticalCenter
                name: "chevron.right"
                size: card.fonts.caption
                weight: Font.Bold
                color: SkyInk.tertiary
            }
        }
    }
}
