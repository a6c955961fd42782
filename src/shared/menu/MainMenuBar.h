// The main menu as a window draws it in its menu bar: the menus in order,
// each with the items it shows (hidden alternates are left out) and their
// titles, key texts, separators and enabling. An item is validated when its
// menu opens; choosing it hands the item to the owner, which runs the same
// command its key runs.
#pragma once

#include "MainMenu.h"

#include <QAbstractListModel>

#include <functional>

namespace vesk {

// The owner's side of the menu bar.
struct MenuAnswerer {
    std::function<MainMenu::State(const QString& action)> validate;
    std::function<void(const MainMenu::Item&)> choose;
};

// One menu's shown items.
class MainMenuItems : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { TitleRole = Qt::UserRole + 1, KeyTextRole, SeparatorRole, EnabledRole };
    Q_ENUM(Role)

    MainMenuItems(const MainMenu::Menu& menu, const MenuAnswerer& answerer,
                  QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The menu is opening: titles and enabling as validation says now.
    Q_INVOKABLE void validate();
    // The user chose the item of `row` (nothing for a separator or a
    // disabled item).
    Q_INVOKABLE void choose(int row);

    const MainMenu::Item& item(int row) const { return rows_.at(row).item; }

private:
    struct Row {
        MainMenu::Item item;
        QString keyText;
        QString title;
        bool enabled = true;
    };
    const MenuAnswerer& answerer_;
    QList<Row> rows_;
};

// The menus of the bar.
class MainMenuBar : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { TitleRole = Qt::UserRole + 1, ItemsRole };
    Q_ENUM(Role)

    MainMenuBar(const QList<MainMenu::Menu>& menus, MenuAnswerer answerer,
                QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    MainMenuItems* items(int row) const { return menus_.at(row).items; }
    const MenuAnswerer& answerer() const { return answerer_; }

private:
    struct Entry {
        QString title;
        MainMenuItems* items = nullptr;
    };
    MenuAnswerer answerer_;
    QList<Entry> menus_;
};

}  // namespace vesk
