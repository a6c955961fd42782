#include "DisplayGraphics.h"
#include "SystemLog.h"
#include "desktop/AppIdentity.h"
#include "shell/AppLaunch.h"
#include "shell/HeadlessSession.h"
#include "shell/SingleInstance.h"
#include "shell/UrlRouting.h"

#include <QApplication>

#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(QueltDesignPlugin)

int main(int argc, char** argv) {
    // The program's diagnostics go to the journal (or its log file); the
    // terminal keeps the lines written here for the user.
    vesk::platform::SystemLog::install();
    QStringList given;
    for (int i = 0; i < argc; ++i) given.append(QString::fromLocal8Bit(argv[i]));
    // Wayland where the session is Wayland's and Qt can open it, else X.
    // A compositor without a seat is passed over, and the user told why.
    if (const QString why = vesk::platform::choosePlatform(given); !why.isEmpty())
        std::fprintf(stderr, "%s\n", qUtf8Printable(why));
    // Without a display no window can open, but a program already running
    // (under a display a headless start brought) still takes the links.
    if (!vesk::platform::displayReachable(given)) {
        QCoreApplication core(argc, argv);
        return vesk::HeadlessSession::handOver(QCoreApplication::arguments());
    }

    // The windows with web content run in the web helper (vesk-web): this
    // process never loads the web engine.
    QApplication app(argc, argv);
    vesk::setUpApplication(app);
    vesk::installQtTranslations(app);
    // A tray application: closing its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    const QStringList arguments = QCoreApplication::arguments();
    const QStringList urls = vesk::UrlRouting::urlsOf(arguments);
    // One program per session: a second launch hands its URLs to the first
    // and ends. After an update the ending program still holds the name, so
    // the new one waits in line for it.
    vesk::SingleInstance instance;
    if (!instance.claim(arguments.contains(QStringLiteral("--updated")))) {
        if (instance.forward(urls)) return 0;
        // The holder did not answer: it may have just ended.
        if (!instance.claim(false)) {
            std::fputs("Vesk уже запущен, но не отвечает.\n", stderr);
            return 1;
        }
    }

    if (vesk::HeadlessSession::runsUnseen()) vesk::HeadlessSession::greet(urls);
    vesk::chooseSceneGraph();
    vesk::AppLaunch launch(instance, arguments);
    return QApplication::exec();
}
