// The web helper: the process that shows the windows with web content for
// the tray program, which starts it with the path of its channel.
#include "boosterpage/BoosterPage.h"
#include "desktop/AppIdentity.h"
#include "helper/HelperOwner.h"
#include "helper/WebLog.h"

#include <QApplication>
#include <QTimer>
#include <QtWebEngineQuick/QtWebEngineQuick>

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(QueltDesignPlugin)

int main(int argc, char** argv) {
    // The terminal reads the helper's own lines, the web log the engine's.
    vesk::WebLog::install();
    // The booster page's own scheme exists only when registered before the
    // application object.
    vesk::BoosterPage::registerScheme();
    // The web engine shares its graphics context with the windows; it must
    // be set up before the application object.
    QtWebEngineQuick::initialize();
    QApplication app(argc, argv);
    vesk::setUpApplication(app);
    vesk::installQtTranslations(app);
    QApplication::setQuitOnLastWindowClosed(false);

    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype at = arguments.indexOf(QStringLiteral("--channel"));
    if (at < 0 || at + 1 >= arguments.size()) {
        vesk::WebLog::toTerminal("vesk-web is started by Vesk itself.\n");
        return 2;
    }
    vesk::HelperOwner owner;
    if (!owner.connectTo(arguments.at(at + 1))) return 1;
    QObject::connect(&owner, &vesk::HelperOwner::done, &app, [] {
        // What was sent last still leaves before the process ends.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    });
    const int result = QApplication::exec();
    vesk::WebLog::flush();
    return result;
}
