/*
 * Proves that a page importing QueltDesign compiles and creates its object.
 */
#include "TestSupport.h"

#include <QQmlComponent>
#include <QQmlEngine>

#include <QtQml/qqmlextensionplugin.h>

// Without this reference the linker may drop a statically linked QML plugin.
Q_IMPORT_QML_PLUGIN(QueltDesignPlugin)

TEST(DesignModule, ImportsInQml) {
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQml\nimport QueltDesign\nQtObject {}", QUrl("inline.qml"));
    std::unique_ptr<QObject> object(component.create());
    EXPECT_TRUE(object) << component.errorString().toStdString();
}
