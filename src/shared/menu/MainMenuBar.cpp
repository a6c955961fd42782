/*
 * Turns the menu values into two levels of list models: the bar lists the menus, and each of its
 * entries hands out the model of that menu's rows. Rows start with their built titles; validate()
 * then asks the owner for the current state and announces what changed, and choose() passes the
 * item back to the owner. The bar holds the owner's callbacks, and its item models refer to that
 * one copy.
 */
#include "MainMenuBar.h"

namespace vesk {

// ---- one menu ----

MainMenuItems::MainMenuItems(const MainMenu::Menu& menu, const MenuAnswerer& answerer,
                             QObject* parent)
    : QAbstractListModel(parent), answerer_(answerer) {
    // Row numbers count shown items only, so they can differ from positions in the menu:
    // "Уменьшить" is item 5 of its menu but row 4 here, after the skipped twin of "Увеличить".
    for (const MainMenu::Item& item : menu.items) {
        // A hidden alternate only lends its key; the menu shows it not.
        if (item.alternate) continue;
        rows_.append(Row{item, MainMenu::keyText(item), item.title, !item.separator});
    }
}

int MainMenuItems::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant MainMenuItems::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = rows_.at(index.row());
    switch (role) {
        case TitleRole:
            return row.title;
        case KeyTextRole:
            return row.keyText;
        case SeparatorRole:
            return row.item.separator;
        case EnabledRole:
            return row.enabled;
        default:
            return {};
    }
}

QHash<int, QByteArray> MainMenuItems::roleNames() const {
    return {{TitleRole, "title"},
            {KeyTextRole, "keyText"},
            {SeparatorRole, "separator"},
            {EnabledRole, "enabled"}};
}

void MainMenuItems::validate() {
    for (int i = 0; i < rows_.size(); ++i) {
        Row& row = rows_[i];
        if (row.item.separator) continue;
        const MainMenu::State state =
            answerer_.validate ? answerer_.validate(row.item.action) : MainMenu::State{};
        // With no title in the answer the row keeps the one it shows, which may come from an
        // earlier validation. An owner that changed a title must send the first one again to bring
        // it back.
        const QString title = state.title.value_or(row.title);
        if (state.enabled == row.enabled && title == row.title) continue;
        row.enabled = state.enabled;
        row.title = title;
        emit dataChanged(index(i), index(i), {TitleRole, EnabledRole});
    }
}

void MainMenuItems::choose(int row) {
    if (row < 0 || row >= rows_.size()) return;
    const Row& chosen = rows_.at(row);
    if (chosen.item.separator || !chosen.enabled || !answerer_.choose) return;
    // A copy: the owner's command may change the rows.
    const MainMenu::Item item = chosen.item;
    answerer_.choose(item);
}

// ---- the bar ----

MainMenuBar::MainMenuBar(const QList<MainMenu::Menu>& menus, MenuAnswerer answerer, QObject* parent)
    : QAbstractListModel(parent), answerer_(std::move(answerer)) {
    // The item models keep a reference, so they are given the member: the parameter has been moved
    // from and ends with the constructor.
    for (const MainMenu::Menu& menu : menus)
        menus_.append(Entry{menu.title, new MainMenuItems(menu, answerer_, this)});
}

int MainMenuBar::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(menus_.size());
}

QVariant MainMenuBar::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Entry& entry = menus_.at(index.row());
    switch (role) {
        case TitleRole:
            return entry.title;
        case ItemsRole:
            return QVariant::fromValue(entry.items);
        default:
            return {};
    }
}

QHash<int, QByteArray> MainMenuBar::roleNames() const {
    return {{TitleRole, "title"}, {ItemsRole, "items"}};
}

}  // namespace vesk
