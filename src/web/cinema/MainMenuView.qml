// The main menu as a menu bar: the menus come from the main menu's model,
// and a menu's items are validated as it opens. The items show their keys
// but do not take them: the application's key filter runs the same commands.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import VeskWeb

MenuBar {
    id: menuBar

    property MainMenuBar mainMenu

    visible: mainMenu !== null
    height: visible ? implicitHeight : 0

    // An item's title and its key side by side, or a separator. Its own
    // component: the ids inside stay out of the item's deferred contentItem.
    component EntryContent: Item {
        id: content
        required property MenuItem menuItem
        required property bool separator
        required property string keyText
        // The bar's own ink: a disabled item's palette is already pale,
        // and the opacity on top of it left the item unreadable.
        required property color ink

        implicitWidth: label.implicitWidth + keys.implicitWidth + 32
        implicitHeight: label.implicitHeight
        Rectangle {
            visible: content.separator
            width: parent.width
            height: 1
            anchors.verticalCenter: parent.verticalCenter
            color: content.menuItem.palette.mid
        }
        Text {
            id: label
            visible: !content.separator
            anchors.verticalCenter: parent.verticalCenter
            text: content.menuItem.text
            font: content.menuItem.font
            color: content.ink
            opacity: content.menuItem.enabled ? 1 : 0.45
        }
        Text {
            id: keys
            visible: !content.separator
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: content.keyText
            font: content.menuItem.font
            color: label.color
            opacity: content.menuItem.enabled ? 0.6 : 0.3
        }
    }

    Instantiator {
        model: menuBar.mainMenu
        delegate: Menu {
            id: barMenu
            required title
            required property MainMenuItems items
            // The bar's own ink for the items.
            readonly property color ink: menuBar.palette.windowText
            readonly property color highlightedInk: menuBar.palette.highlightedText
            // The widest item: a title and its key side by side.
            property real widest: 0

            width: Math.max(implicitWidth, widest + leftPadding + rightPadding)
            onAboutToShow: barMenu.items.validate()

            Instantiator {
                model: barMenu.items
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
                    onTriggered: barMenu.items.choose(entry.index)

                    contentItem: EntryContent {
                        menuItem: entry
                        separator: entry.separator
                        keyText: entry.keyText
                        ink: entry.highlighted ? barMenu.highlightedInk : barMenu.ink
                    }
                }
                onObjectAdded: (index, object) => {
                    barMenu.widest = Math.max(barMenu.widest, object.implicitWidth)
                    barMenu.insertItem(index, object)
                }
                onObjectRemoved: (index, object) => barMenu.removeItem(object)
            }
        }
        onObjectAdded: (index, object) => menuBar.insertMenu(index, object)
        onObjectRemoved: (index, object) => menuBar.removeMenu(object)
    }
}
