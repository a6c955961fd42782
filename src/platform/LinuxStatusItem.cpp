#include "LinuxStatusItem.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

namespace vesk::platform {

LinuxStatusItem::LinuxStatusItem(QObject* parent)
    : StatusItem(parent), tray_(std::make_unique<QSystemTrayIcon>()) {
    connect(tray_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // A right click opens the context menu by itself; a middle
                // click means nothing here.
                if (reason == QSystemTrayIcon::Trigger) emit activated();
            });
}

LinuxStatusItem::~LinuxStatusItem() {
    // The tray must let go of the menu before the menu goes.
    tray_->setContextMenu(nullptr);
}

bool LinuxStatusItem::isAvailable() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void LinuxStatusItem::setIcon(const QIcon& icon) {
    tray_->setIcon(icon);
}

void LinuxStatusItem::setToolTip(const QString& text) {
    tray_->setToolTip(text);
}

void LinuxStatusItem::setMenu(const QList<QAction*>& actions) {
    tray_->setContextMenu(nullptr);
    menu_.reset();
    if (actions.isEmpty()) return;
    menu_ = std::make_unique<QMenu>();
    for (QAction* action : actions) {
        if (action)
            menu_->addAction(action);
        else
            menu_->addSeparator();
    }
    connect(menu_.get(), &QMenu::aboutToShow, this, &StatusItem::menuAboutToShow);
    tray_->setContextMenu(menu_.get());
}

void LinuxStatusItem::show() {
    tray_->show();
}

std::optional<QRect> LinuxStatusItem::geometry() const {
    const QRect rect = tray_->geometry();
    if (!rect.isValid() || rect.isEmpty()) return std::nullopt;
    return rect;
}

std::optional<QPoint> LinuxStatusItem::activationPoint() const {
    // QSystemTrayIcon drops the position a StatusNotifierItem's activation
    // carries.
    return std::nullopt;
}

}  // namespace vesk::platform
