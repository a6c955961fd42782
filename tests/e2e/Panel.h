// The connection panel as a person meets it: the popover window on the
// screen, its controls found by their names, pressed with the mouse and
// typed into with the keyboard, and what it shows read off its items.
#pragma once

#include "Wait.h"

#include <QString>
#include <QVariant>

class QQuickItem;
class QQuickWindow;

namespace vesk::e2e::Panel {

// The shown popover; null while none is shown.
QQuickWindow* window();
// The visible item named `name` in the shown panel; null when none.
QQuickItem* item(const QString& name);
// The visible item named `name` whose property `key` equals `value`.
QQuickItem* itemWhere(const QString& name, const char* key, const QVariant& value);

bool isShown(const QString& name);
QString text(const QString& name);

// A left click in the middle of the item; false when it is not shown.
bool click(QQuickItem* item);
bool click(const QString& name);
// Waits until a click can reach the item: it stands still and no clipping
// ancestor hides its middle (an opening list uncovers its rows as it
// grows); false when that has not happened after `timeoutMs`.
bool waitUntilClickable(QQuickItem* item, int timeoutMs);
// The keyboard's paste into the focused field.
void paste();

using quelt::test::waitFor;

// A picture of the popover, saved as `name`.png into the folder the
// variable VESK_E2E_SHOTS names (nothing without it).
void shot(const QString& name);

}  // namespace vesk::e2e::Panel
