#include "LinuxStatusItem.h"

#include "StatusNotifierItem.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>

#include <algorithm>

namespace vesk::platform {

LinuxStatusItem::LinuxStatusItem(QObject* parent)
    : LinuxStatusItem(QDBusConnection::sessionBus(), parent) {}

LinuxStatusItem::LinuxStatusItem(QDBusConnection bus, QObject* parent)
    : StatusItem(parent), item_(std::make_unique<StatusNotifierItem>(bus)) {
    onWatcher_ = item_->watcherUp();
    connect(item_.get(), &StatusNotifierItem::watcherChanged, this, [this](bool runs) {
        onWatcher_ = runs;
        follow();
    });
    connect(item_.get(), &StatusNotifierItem::activated, this, [this](QPoint at) {
        clickedAt_ = at;
        emit activated();
    });
    connect(item_.get(), &StatusNotifierItem::menuAboutToShow, this, &StatusItem::menuAboutToShow);
    // A tray that draws no menu of its own asks for the program's, at a
    // point that may be anything: the menu opens within the desktop.
    connect(item_.get(), &StatusNotifierItem::contextMenuRequested, this, [this](QPoint at) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (!menu_ || !screen) return;
        const QRect desktop = screen->virtualGeometry();
        menu_->popup(QPoint(std::clamp(at.x(), desktop.left(), desktop.right()),
                            std::clamp(at.y(), desktop.top(), desktop.bottom())));
    });
    if (!onWatcher_) makeTrayIcon();
}

LinuxStatusItem::~LinuxStatusItem() {
    // The tray must let go of the menu before the menu goes.
    if (tray_) tray_->setContextMenu(nullptr);
    item_->setMenu({});
}

void LinuxStatusItem::makeTrayIcon() {
    if (tray_) return;
    tray_ = std::make_unique<QSystemTrayIcon>();
    tray_->setIcon(icon_);
    tray_->setToolTip(toolTip_);
    if (menu_) tray_->setContextMenu(menu_.get());
    connect(tray_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // A right click opens the context menu by itself; a middle
                // click means nothing here.
                if (reason != QSystemTrayIcon::Trigger) return;
                clickedAt_.reset();
                emit activated();
            });
}

void LinuxStatusItem::follow() {
    if (onWatcher_) {
        // The watcher's tray shows the program's own item; Qt's icon would
        // stand beside it.
        if (tray_) {
            tray_->setContextMenu(nullptr);
            tray_.reset();
        }
        if (shown_) item_->start();
        return;
    }
    // No watcher (yet, or its panel is restarting): the item stays on the
    // bus for the next one, and the XEmbed tray's icon stands in.
    makeTrayIcon();
    if (shown_) tray_->show();
}

bool LinuxStatusItem::isAvailable() const {
    return onWatcher_ ? item_->hostRuns() : QSystemTrayIcon::isSystemTrayAvailable();
}

void LinuxStatusItem::setIcon(const QIcon& icon) {
    icon_ = icon;
    item_->setIcon(icon);
    if (tray_) tray_->setIcon(icon);
}

void LinuxStatusItem::setToolTip(const QString& text) {
    toolTip_ = text;
    item_->setToolTip(text);
    if (tray_) tray_->setToolTip(text);
}

void LinuxStatusItem::setMenu(const QList<QAction*>& actions) {
    if (tray_) tray_->setContextMenu(nullptr);
    item_->setMenu(actions);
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
    shown_ = true;
    follow();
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
