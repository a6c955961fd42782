#include "AppIdentity.h"
#include "booster/BoosterPage.h"
#include "store/InstallID.h"

#include <QApplication>
#include <QtWebEngineQuick/QtWebEngineQuick>

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(QueltDesignPlugin)

int main(int argc, char** argv) {
    // The booster page's own scheme exists only when registered before the
    // application object.
    vesk::BoosterPage::registerScheme();
    // The web engine shares its graphics context with the windows; it must
    // be set up before the application object.
    QtWebEngineQuick::initialize();
    QApplication app(argc, argv);
    vesk::setUpApplication(app);
    // A tray application: closing its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    // Every request to the service carries the install identifier; the
    // keychain may be slow to answer, so it is settled off the GUI thread.
    quelt::InstallID::resolveInBackground();
    return QApplication::exec();
}
