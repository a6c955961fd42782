import QtQuick
import QtTest
import VeskWeb

Item {
    id: root
    width: 900
    height: 600

    Component {
        id: barComponent
        MainMenuView {}
    }

    TestCase {
        name: "MainMenuView"
        when: windowShown

        // Every menu opens, by a click on its title, with all its items
        // (separators included; the hidden alternate is not shown), each of
        // them laid out in the open menu.
        function test_everyMenuOpensWithItsItems() {
            const bar = createTemporaryObject(barComponent, root, { mainMenu: rig.mainMenu(), width: root.width })
            verify(bar !== null)
            waitForRendering(bar, 30000)
            const expected = [["Vesk", 8], ["Правка", 9], ["Вид", 7], ["Переход", 9], ["Связь", 5], ["Окно", 5]]
            compare(bar.count, expected.length)
            for (let i = 0; i < expected.length; ++i) {
                const menu = bar.menuAt(i)
                compare(menu.title, expected[i][0])
                compare(menu.count, expected[i][1], menu.title)
                mouseClick(bar.itemAt(i))
                tryVerify(() => menu.opened, 30000, menu.title + " opens")
                const list = menu.contentItem
                tryVerify(() => list.contentHeight > 0, 30000, menu.title + " shows its items")
                for (let k = 0; k < menu.count; ++k)
                    verify(menu.itemAt(k).height > 0, menu.title + ": item " + k + " has a height")
                menu.close()
                tryVerify(() => !menu.visible, 30000)
            }
        }
    }
}
