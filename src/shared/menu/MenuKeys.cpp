#include "MenuKeys.h"

#include <QKeyEvent>
#include <QWindow>

namespace vesk {

MenuKeys::MenuKeys(std::function<bool(QKeyCombination)> handle, QObject* parent)
    : QObject(parent), handle_(std::move(handle)) {}

bool MenuKeys::eventFilter(QObject* watched, QEvent* event) {
    // A key reaches the window first and then its items; only the window's
    // copy counts, so a command runs once.
    if (event->type() != QEvent::KeyPress || !qobject_cast<QWindow*>(watched))
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods = key->modifiers();
    // Menu keys carry Ctrl or are function keys; plain typing is never
    // looked up.
    const bool functionKey = key->key() >= Qt::Key_F1 && key->key() <= Qt::Key_F35;
    if (!(mods.testFlag(Qt::ControlModifier) || functionKey) || key->isAutoRepeat())
        return QObject::eventFilter(watched, event);
    if (handle_ && handle_(key->keyCombination())) return true;
    return QObject::eventFilter(watched, event);
}

}  // namespace vesk
