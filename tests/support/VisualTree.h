// Finds an item by object name anywhere in a Qt Quick item tree, Repeater
// delegates included (findChild does not see them: their QObject parent is
// not the item they stand in).
#pragma once

#include <QQuickItem>
#include <QString>

namespace quelt::test {

inline QQuickItem* findItem(QQuickItem* root, const QString& name) {
    if (!root) return nullptr;
    if (root->objectName() == name) return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findItem(child, name)) return found;
    return nullptr;
}

}  // namespace quelt::test
