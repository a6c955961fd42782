/*
 * Runs the program's launch sequence inside the test's own process: it claims the single instance,
 * creates the delegate, installs its key filter and hands it the URLs, then wires later requests
 * to it before didFinishLaunching. A forwarded request without URLs becomes a reopen, which tells
 * the delegate whether a window is visible and not minimised.
 */
#include "Program.h"

#include "shell/AppParts.h"
#include "shell/UrlRouting.h"
#include "store/InstallID.h"

#include <QGuiApplication>
#include <QWindow>

namespace vesk::e2e {

namespace {

bool anyWindowVisible() {
    for (const QWindow* w : QGuiApplication::topLevelWindows())
        if (w->isVisible() && w->visibility() != QWindow::Minimized) return true;
    return false;
}

}  // namespace

Program::Program(const QStringList& arguments) {
    const QStringList urls = UrlRouting::urlsOf(arguments);
    claimed_ = instance_.claim(false);
    quelt::InstallID::resolveInBackground();

    delegate_ = std::make_unique<AppDelegate>(AppParts::live());
    delegate_->willFinishLaunching();
    AppDelegate* delegate = delegate_.get();
    keys_ = std::make_unique<MenuKeys>(
        [delegate](QKeyCombination key) { return delegate->handleKey(key); });
    qApp->installEventFilter(keys_.get());

    delegate_->open(UrlRouting::acceptable(urls));
    instance_.onOpen = [delegate](const QStringList& forwarded) {
        if (forwarded.isEmpty())
            delegate->shouldHandleReopen(anyWindowVisible());
        else
            delegate->open(forwarded);
    };
    // With the delegate as context object, Qt drops this connection when the delegate is
    // destroyed.
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, delegate,
                     [delegate](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive) delegate->didBecomeActive();
                     });
    delegate_->didFinishLaunching(arguments);
}

Program::~Program() {
    // The key filter and onOpen both hold the delegate's raw pointer, so they are detached before
    // it goes.
    qApp->removeEventFilter(keys_.get());
    instance_.onOpen = nullptr;
    delegate_.reset();
}

}  // namespace vesk::e2e
