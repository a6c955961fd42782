#include "LiveCinema.h"

#include <QGuiApplication>
#include <QQuickWindow>

namespace vesk {

LiveCinema::LiveCinema(const QUrl& start, QObject* parent)
    : CinemaHost(parent), controller_(std::make_unique<MainWindowController>(start)) {
    // Each page callback reads the owner's one at the time of the call.
    controller_->onConnectionClick = [this](const QRectF& rect) {
        if (onConnectionClick) onConnectionClick(rect);
    };
    controller_->onSetupLink = [this](const QString& link) {
        if (onSetupLink) onSetupLink(link);
    };
    controller_->onFollowChanged = [this](bool on) {
        if (onFollowChanged) onFollowChanged(on);
    };
    controller_->onPush = [this](const QString& op, std::function<void(const QString&)> reply) {
        if (onPush)
            onPush(op, std::move(reply));
        else
            reply(QStringLiteral("off"));
    };
    controller_->onAppLink = [this](const QUrl& url) {
        if (onAppLink) onAppLink(url);
    };
    connect(controller_.get(), &MainWindowController::closed, this, &CinemaHost::closed);
}

LiveCinema::~LiveCinema() {
    controller_->disconnect(this);
    controller_->onConnectionClick = nullptr;
    controller_->onSetupLink = nullptr;
    controller_->onFollowChanged = nullptr;
    controller_->onPush = nullptr;
    controller_->onAppLink = nullptr;
}

bool LiveCinema::isVisible() const {
    const QQuickWindow* w = controller_->window();
    return w && w->isVisible() && w->visibility() != QWindow::Minimized;
}

bool LiveCinema::isFocused() const {
    const QQuickWindow* w = controller_->window();
    if (!w) return false;
    if (w->isActive()) return true;
    // A session without a window manager activates no window: the visible
    // cinema window, the only one with a menu bar, is then the one its menu
    // and keys are meant for (another window of ours would be the focus
    // window).
    return w->isVisible() && !QGuiApplication::focusWindow();
}

}  // namespace vesk
