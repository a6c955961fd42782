#include "AppIdentity.h"

#include <QApplication>

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(QueltDesignPlugin)

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    vesk::setUpApplication(app);
    // A tray application: closing its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    return QApplication::exec();
}
