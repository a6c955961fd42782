// The status item of a Linux desktop: a QSystemTrayIcon, which speaks the
// StatusNotifierItem protocol where the desktop runs a watcher for it and
// the older XEmbed tray otherwise. Needs a QApplication.
#pragma once

#include "StatusItem.h"

#include <QPointer>

#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace vesk::platform {

class LinuxStatusItem final : public StatusItem {
    Q_OBJECT
public:
    explicit LinuxStatusItem(QObject* parent = nullptr);
    ~LinuxStatusItem() override;

    bool isAvailable() const override;
    void setIcon(const QIcon& icon) override;
    void setToolTip(const QString& text) override;
    void setMenu(const QList<QAction*>& actions) override;
    void show() override;
    std::optional<QRect> geometry() const override;
    std::optional<QPoint> activationPoint() const override;

private:
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::unique_ptr<QMenu> menu_;
};

}  // namespace vesk::platform
