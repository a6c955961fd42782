#include "LinuxStatusItem.h"

#include "StatusNotifierItem.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

namespace vesk::platform {

LinuxStatusItem::LinuxStatusItem(QObject* parent)
    : LinuxStatusItem(QDBusConnection::sessionBus(), parent) {}

LinuxStatusItem::LinuxStatusItem(QDBusConnection bus, QObject* parent) : StatusItem(parent) {
    if (StatusNotifierItem::watcherRuns(bus)) {
        item_ = std::make_unique<StatusNotifierItem>(bus);
        connect(item_.get(), &StatusNotifierItem::activated, this, [this](QPoint at) {
            clickedAt_ = at;
            emit activated();
        });
        connect(item_.get(), &StatusNotifierItem::menuAboutToShow, this,
                &StatusItem::menuAboutToShow);
        // A tray that draws no menu of its own asks for the program's.
        connect(item_.get(), &StatusNotifierItem::contextMenuRequested, this, [this](QPoint at) {
            if (menu_) menu_->popup(at);
        });
        return;
    }
    tray_ = std::make_unique<QSystemTrayIcon>();
    connect(tray_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // A right click opens the context menu by itself; a middle
                // click means nothing here.
                if (reason == QSystemTrayIcon::Trigger) emit activated();
            });
}

LinuxStatusItem::~LinuxStatusItem() {
    // The tray must let go of the menu before the menu goes.
    if (tray_) tray_->setContextMenu(nullptr);
    if (item_) item_->setMenu({});
}

bool LinuxStatusItem::isAvailable() const {
    return item_ ? item_->hostRuns() : QSystemTrayIcon::isSystemTrayAvailable();
}

void LinuxStatusItem::setIcon(const QIcon& icon) {
    if (item_)
        item_->setIcon(icon);
    else
        tray_->setIcon(icon);
}

void LinuxStatusItem::setToolTip(const QString& text) {
    if (item_)
        item_->setToolTip(text);
    else
        tray_->setToolTip(text);
}

void LinuxStatusItem::setMenu(const QList<QAction*>& actions) {
    if (tray_) tray_->setContextMenu(nullptr);
    if (item_) item_->setMenu(actions);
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
    if (tray_) tray_->setContextMenu(menu_.get());
}

void LinuxStatusItem::show() {
    if (item_)
        item_->start();
    else
        tray_->show();
}

std::optional<QRect> LinuxStatusItem::geometry() const {
    if (!tray_) return std::nullopt;
    const QRect rect = tray_->geometry();
    if (!rect.isValid() || rect.isEmpty()) return std::nullopt;
    return rect;
}

std::optional<QPoint> LinuxStatusItem::activationPoint() const {
    // QSystemTrayIcon tells no position; the program's own item keeps the
    // one its tray gave.
    return clickedAt_;
}

}  // namespace vesk::platform
