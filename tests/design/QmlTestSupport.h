// Loads inline QML that imports QueltDesign, for the design's view tests.
#pragma once

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <memory>

namespace quelt::test {

class QmlScene {
public:
    // Qt 6.4 does not yet look in the modules' resource prefix by itself.
    QmlScene() { engine.addImportPath(QStringLiteral("qrc:/qt/qml")); }

    // Creates `source` (the body after the imports); fails the test on errors.
    std::unique_ptr<QObject> create(const QByteArray& source) {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport QueltDesign\n" + source,
                          QUrl(QStringLiteral("inline.qml")));
        std::unique_ptr<QObject> object(component.create());
        errors = component.errorString();
        return object;
    }
    template <typename T = QQuickItem>
    static T* find(QObject* root, const char* name) {
        if (root->objectName() == QLatin1String(name)) return qobject_cast<T*>(root);
        return root->findChild<T*>(QLatin1String(name));
    }

    QQmlEngine engine;
    QString errors;
};

}  // namespace quelt::test
