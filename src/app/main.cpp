#include "AppIdentity.h"
#include "booster/BoosterPage.h"
#include "shell/AppDelegate.h"
#include "shell/AppParts.h"
#include "shell/MenuKeys.h"
#include "shell/SingleInstance.h"
#include "shell/UrlRouting.h"
#include "store/InstallID.h"

#include <QApplication>
#include <QWindow>
#include <QtWebEngineQuick/QtWebEngineQuick>

#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(QueltDesignPlugin)

namespace {

bool anyWindowVisible() {
    for (const QWindow* w : QGuiApplication::topLevelWindows())
        if (w->isVisible() && w->visibility() != QWindow::Minimized) return true;
    return false;
}

}  // namespace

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

    // Every request to the service carries the install identifier; the
    // keychain may be slow to answer, so it is settled off the GUI thread.
    quelt::InstallID::resolveInBackground();

    vesk::AppDelegate delegate(vesk::AppParts::live());
    delegate.willFinishLaunching();
    vesk::MenuKeys keys([&delegate](QKeyCombination key) { return delegate.handleKey(key); });
    app.installEventFilter(&keys);

    delegate.open(vesk::UrlRouting::acceptable(urls));
    instance.onOpen = [&delegate](const QStringList& forwarded) {
        if (forwarded.isEmpty())
            delegate.shouldHandleReopen(anyWindowVisible());
        else
            delegate.open(forwarded);
    };
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &delegate,
                     [&delegate](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive) delegate.didBecomeActive();
                     });
    delegate.didFinishLaunching(arguments);
    const int code = QApplication::exec();
    app.removeEventFilter(&keys);
    return code;
}
