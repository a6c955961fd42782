// The status item of a Linux desktop. Where the desktop runs a
// StatusNotifierWatcher (Plasma, GNOME with its tray extension, the wlroots
// bars: every tray on Wayland) the item is the program's own
// StatusNotifierItem, which keeps where the tray says a click happened;
// elsewhere it is a QSystemTrayIcon in the older XEmbed tray. A program
// often starts before its desktop's bar (an autostart at login, `exec` in a
// sway configuration), so neither is decided once: the item follows the
// watcher's name on the bus, moving to the watcher when one comes and back
// to the XEmbed tray when it goes; Qt's icon, once shown, goes into an X
// tray that comes later by itself. So the item shows in whichever tray
// appears, early or late. Needs a QApplication.
#pragma once

#include "StatusItem.h"

#include <QDBusConnection>
#include <QPointer>

#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace vesk::platform {

class StatusNotifierItem;

class LinuxStatusItem final : public StatusItem {
    Q_OBJECT
public:
    explicit LinuxStatusItem(QObject* parent = nullptr);
    // The item on `bus` (the session's).
    explicit LinuxStatusItem(QDBusConnection bus, QObject* parent = nullptr);
    ~LinuxStatusItem() override;

    bool isAvailable() const override;
    void setIcon(const QIcon& icon) override;
    void setToolTip(const QString& text) override;
    void setMenu(const QList<QAction*>& actions) override;
    void show() override;
    std::optional<QRect> geometry() const override;
    std::optional<QPoint> activationPoint() const override;

    // The program's own StatusNotifierItem while it is the item (a watcher
    // runs); null while the XEmbed tray's icon stands in.
    StatusNotifierItem* notifierItem() const { return onWatcher_ ? item_.get() : nullptr; }
    // Qt's tray icon while it stands in (no watcher runs); null otherwise.
    QSystemTrayIcon* trayIcon() const { return tray_.get(); }

private:
    // Puts the item where the desktop shows items now.
    void follow();
    void makeTrayIcon();

    std::unique_ptr<StatusNotifierItem> item_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::unique_ptr<QMenu> menu_;
    std::optional<QPoint> clickedAt_;
    QIcon icon_;
    QString toolTip_;
    bool onWatcher_ = false;
    bool shown_ = false;
};

}  // namespace vesk::platform
