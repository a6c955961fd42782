// The main menu as a menu bar: the menus come from the main menu's model,
// and a menu's items are validated as it opens. The items show their keys
// but do not take them: the application's key filter runs the same commands.
import QtQuick
import QtQuick.Controls
import Vesk.Cinema

MenuBar {
    id: menuBar

    property MainMenuBar mainMenu: null

    visible: mainMenu !== null
    height: visible ? implicitHeight : 0

    Instantiator {
        model: menuBar.mainMenu
        delegate: Menu {
            id: menu
            required title
            required property MainMenuItems items
            // The widest item: a title and its key side by side.
            property real widest: 0

            width: Math.max(implicitWidth, widest + leftPadding + rightPadding)
            onAboutToShow: menu.items.validate()

            Instantiator {
                model: menu.items
                delegate: MenuItem {
                    id: entry
                    required property int index
                    required property string title
                    required property string keyText
                    required property bool separator
                    required enabled

                    text: entry.title
                    height: entry.separator ? 9 : implicitHeight
                    Accessible.role: entry.separator ? Accessible.Separator : Accessible.MenuItem
                    onTriggered: menu.items.choose(entry.index)

                    contentItem: Item {
                        implicitWidth: label.implicitWidth + keys.implicitWidth + 32
                        implicitHeight: label.implicitHeight
                        Rectangle {
                            visible: entry.separator
                            width: parent.width
                            height: 1
                            anchors.verticalCenter: parent.verticalCenter
                            color: entry.palette.mid
                        }
                        Text {
                            id: label
                            visible: !entry.separator
                            anchors.verticalCenter: parent.verticalCenter
                            text: entry.text
                            font: entry.font
                            // The bar's own ink: a disabled item's palette is
                            // already pale, and the opacity on top of it left
                            // the item unreadable.
                            color: entry.highlighted ? menuBar.palette.highlightedText
                                                     : menuBar.palette.windowText
                            opacity: entry.enabled ? 1 : 0.45
                        }
                        Text {
                            id: keys
                            visible: !entry.separator
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: entry.keyText
                            font: entry.font
                            color: label.color
                            opacity: entry.enabled ? 0.6 : 0.3
                        }
                    }
                }
                onObjectAdded: (index, object) => {
                    menu.widest = Math.max(menu.widest, object.implicitWidth)
                    menu.insertItem(index, object)
                }
                onObjectRemoved: (index, object) => menu.removeItem(object)
            }
        }
        onObjectAdded: (index, object) => menuBar.insertMenu(index, object)
        onObjectRemoved: (index, object) => menuBar.removeMenu(object)
    }
}
