// The status item of a Linux desktop. Where the desktop runs a
// StatusNotifierWatcher (Plasma, GNOME with its tray extension, the wlroots
// bars: every tray on Wayland) the item is the program's own
// StatusNotifierItem, which keeps where the tray says a click happened;
// elsewhere it is a QSystemTrayIcon in the older XEmbed tray. The choice is
// made once, when the item is made. Needs a QApplication.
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

    // The program's own StatusNotifierItem, when the item is one.
    StatusNotifierItem* notifierItem() const { return item_.get(); }

private:
    std::unique_ptr<StatusNotifierItem> item_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::unique_ptr<QMenu> menu_;
    std::optional<QPoint> clickedAt_;
};

}  // namespace vesk::platform
