// The application's item in the desktop's status area (the tray): a small
// picture with a tooltip, a primary click, and a context menu of the
// application's main actions (some trays deliver only the menu). Where the
// desktop has no tray at all, isAvailable() is false and the owner shows its
// window directly.
#pragma once

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>

class QAction;

namespace vesk::platform {

class StatusItem : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~StatusItem() override = default;

    // Whether the desktop shows status items now.
    virtual bool isAvailable() const = 0;
    // The picture; set it before show(), or the tray shows an empty slot.
    virtual void setIcon(const QIcon& icon) = 0;
    virtual void setToolTip(const QString& text) = 0;
    // The context menu's entries, in order (not owned; a null entry is a
    // separator); an empty list removes the menu.
    virtual void setMenu(const QList<QAction*>& actions) = 0;
    // Puts the item into the tray.
    virtual void show() = 0;
    // Where the item is on the screen, in global coordinates; nothing when
    // the tray does not tell (the StatusNotifierItem protocol never does).
    virtual std::optional<QRect> geometry() const = 0;
    // Where the last primary activation happened, in global coordinates, as
    // the tray reported it (a StatusNotifierItem's Activate(x, y)); nothing
    // when the tray did not say. Read it while handling activated().
    virtual std::optional<QPoint> activationPoint() const = 0;

signals:
    // The primary click (or the tray's activation) on the item.
    void activated();
    // The context menu is about to open: the owner brings its entries up to
    // date.
    void menuAboutToShow();
};

}  // namespace vesk::platform
