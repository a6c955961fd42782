// The application's main menu, in Russian: its menus, their items with
// their actions and keys (Ctrl in place of the other platform's Command),
// the cinema site's sections, and the key lookup that lets a key press run
// an item's action. Built once; the cinema window draws it and the owner
// answers its actions.
#pragma once

#include <QKeyCombination>
#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace vesk::MainMenu {

struct Item {
    QString title;
    QString action;         // the command's name ("veskToggleConnection:"); empty for a separator
    QKeyCombination key{};  // none when Qt::Key_unknown
    bool separator = false;
    bool alternate = false;  // not shown; its key works all the same
    QString path;            // a section's path on the cinema site
    bool operator==(const Item&) const = default;

    static Item separatorItem() { return Item{{}, {}, {}, true, false, {}}; }
    bool hasKey() const { return key.key() != Qt::Key_unknown; }
};

struct Menu {
    QString title;
    QList<Item> items;
    bool operator==(const Menu&) const = default;
};

// What validation says of an item now: whether it can run, and the title
// it shows when validation changes it.
struct State {
    bool enabled = true;
    std::optional<QString> title;
    bool operator==(const State&) const = default;
};

struct Section {
    const char* title;
    const char* path;
};

// The cinema site's sections, in menu order (Ctrl+1 to Ctrl+6).
const std::array<Section, 6>& sections();

// The whole menu: "Vesk", "Правка", "Вид", "Переход", "Связь", "Окно".
QList<Menu> build();

// The item a key press stands for. Shift is ignored for keys that are not
// letters, so that "Ctrl++" works whether the layout needs Shift for "+" or
// not.
std::optional<Item> forKey(const QList<Menu>& menu, QKeyCombination pressed);

// The key as a menu item shows it ("Ctrl+K"); empty for an item without one.
QString keyText(const Item& item);

}  // namespace vesk::MainMenu
