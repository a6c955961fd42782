// The program's alerts on screen now (its dialogs named "vesk-alert"), in
// the order the application lists its windows.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QList>
#include <QWidget>

namespace quelt::test {

inline QList<QDialog*> alerts() {
    QList<QDialog*> found;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget);
            dialog && dialog->objectName() == u"vesk-alert" && dialog->isVisible())
            found.append(dialog);
    return found;
}

}  // namespace quelt::test
