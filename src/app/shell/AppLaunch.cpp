/*
 * Builds the delegate and feeds it key presses, links and activation changes. The menu is made
 * before the key filter, and the starting links go in before launch finishes. Teardown runs in
 * reverse, ending with the delegate.
 */
#include "AppLaunch.h"

#include "AppParts.h"
#include "DisplayGraphics.h"
#include "UrlRouting.h"
#include "store/InstallID.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QWindow>

namespace vesk {

namespace {

bool anyWindowVisible() {
    // A minimized window still reports isVisible() as true, so with one minimized window alone the
    // answer is false.
    for (const QWindow* w : QGuiApplication::topLevelWindows())
        if (w->isVisible() && w->visibility() != QWindow::Minimized) return true;
    return false;
}

}  // namespace

void chooseSceneGraph() {
    if (platform::drawsInSoftware(platform::displayFacts()))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

AppLaunch::AppLaunch(SingleInstance& instance, const QStringList& arguments) : instance_(instance) {
    // Every request to the service carries the install identifier; the
    // keychain may be slow to answer, so it is settled off the GUI thread.
    quelt::InstallID::resolveInBackground();

    delegate_ = std::make_unique<AppDelegate>(AppParts::live());
    delegate_->willFinishLaunching();
    AppDelegate* delegate = delegate_.get();
    keys_ = std::make_unique<MenuKeys>(
        [delegate](QKeyCombination key) { return delegate->handleKey(key); });
    qApp->installEventFilter(keys_.get());

    delegate_->open(UrlRouting::acceptable(UrlRouting::urlsOf(arguments)));
    instance_.onOpen = [delegate](const QStringList& forwarded) {
        delegate->openedAgain(forwarded, anyWindowVisible());
    };
    // With the delegate as context object, Qt drops this connection when it is destroyed.
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, delegate,
                     [delegate](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive) delegate->didBecomeActive();
                     });
    delegate_->didFinishLaunching(arguments);
}

AppLaunch::~AppLaunch() {
    qApp->removeEventFilter(keys_.get());
    // The instance is only referenced and can outlive this object; a handler left here would call
    // a destroyed delegate.
    instance_.onOpen = nullptr;
    keys_.reset();
    delegate_.reset();
}

}  // namespace vesk
