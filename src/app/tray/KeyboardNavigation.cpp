/*
 * Tracks the window the item sits in by filtering that window's events. A scene change moves the
 * filter to the new window, each filtered event is classified by a static function, and the flag's
 * signal goes out only when its value changes.
 */
#include "KeyboardNavigation.h"

#include <QKeyEvent>
#include <QQuickWindow>

namespace vesk {

KeyboardNavigation::KeyboardNavigation(QQuickItem* parent) : QQuickItem(parent) {}

KeyboardNavigation::~KeyboardNavigation() {
    watch(nullptr);
}

// An empty result differs from false: after Tab, a letter key gives nullopt and the flag stays on.
std::optional<bool> KeyboardNavigation::after(const QEvent& event) {
    switch (event.type()) {
        case QEvent::KeyPress: {
            const int key = static_cast<const QKeyEvent&>(event).key();
            // Qt reports Shift+Tab as Key_Backtab.
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab) return true;
            return std::nullopt;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
            return false;
        default:
            return std::nullopt;
    }
}

void KeyboardNavigation::itemChange(ItemChange change, const ItemChangeData& data) {
    // The window is null when the item leaves its scene, which just removes the filter.
    if (change == ItemSceneChange) watch(data.window);
    QQuickItem::itemChange(change, data);
}

bool KeyboardNavigation::eventFilter(QObject* watched, QEvent* event) {
    // The window's events come here before its items get them; none is
    // taken from them.
    if (watched == window_)
        if (const std::optional<bool> next = after(*event)) setActive(*next);
    return QQuickItem::eventFilter(watched, event);
}

void KeyboardNavigation::setActive(bool active) {
    if (active_ == active) return;
    active_ = active;
    emit activeChanged();
}

void KeyboardNavigation::watch(QQuickWindow* window) {
    if (window_ == window) return;
    // The QPointer reads null once the old window is destroyed.
    if (window_) window_->removeEventFilter(this);
    window_ = window;
    if (window_) window_->installEventFilter(this);
}

}  // namespace vesk
