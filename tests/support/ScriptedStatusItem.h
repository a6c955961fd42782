// A status item in memory for tests: it keeps what it was given and lets the
// test click it, open its menu and say where it is.
#pragma once

#include "systray/StatusItem.h"

#include <QAction>

namespace vesk::platform {

class ScriptedStatusItem final : public StatusItem {
    Q_OBJECT
public:
    using StatusItem::StatusItem;

    bool isAvailable() const override { return available; }
    void setIcon(const QIcon& value) override {
        icon = value;
        ++iconsSet;
    }
    void setToolTip(const QString& text) override { toolTip = text; }
    void setMenu(const QList<QAction*>& actions) override { menu = actions; }
    void show() override {
        shown = true;
        iconWhenShown = !icon.isNull();
    }
    std::optional<QRect> geometry() const override { return place; }
    std::optional<QPoint> activationPoint() const override { return clickedAt; }

    // A primary click, where the tray says it happened (or nowhere).
    void click(std::optional<QPoint> at = std::nullopt) {
        clickedAt = at;
        emit activated();
    }
    // Opens the menu: the owner updates it first.
    void openMenu() { emit menuAboutToShow(); }
    // The menu entry with this text, or null.
    QAction* entry(const QString& text) const {
        for (QAction* action : menu)
            if (action && action->text() == text) return action;
        return nullptr;
    }

    bool available = true;
    QIcon icon;
    int iconsSet = 0;
    QString toolTip;
    QList<QAction*> menu;
    bool shown = false;
    bool iconWhenShown = false;
    std::optional<QRect> place;
    std::optional<QPoint> clickedAt;
};

}  // namespace vesk::platform
