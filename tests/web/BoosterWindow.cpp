/*
 * Joins the page's window and the model's bridge through callbacks. The bridge's messages go out
 * through push, the page's come back through receive, and showing, focus, loading and closing are
 * passed on to the bridge. The optional observers see a message just before it is handed on.
 */
#include "BoosterWindow.h"

#include "booster/BoosterModel.h"

namespace vesk {

BoosterWindow::BoosterWindow(BoosterModel& model, QSettings* defaults, QString page,
                             QObject* parent)
    : QObject(parent),
      window_(defaults, std::move(page)),
      bridge_(
          model, defaults,
          [this](const QString& message) {
              if (onPush) onPush(message);
              window_.push(message);
          },
          [this] { return window_.focused(); }) {
    window_.onShown = [this] { bridge_.windowShown(); };
    window_.onFocusChanged = [this](std::optional<bool> active) {
        bridge_.focusChanged();
        if (active.value_or(false)) bridge_.windowActivated();
    };
    window_.onSeenChanged = [this] { bridge_.windowSeenChanged(); };
    window_.onMessage = [this](const QString& text) {
        if (onPageMessage) onPageMessage(text);
        bridge_.receive(text);
    };
    window_.onLoading = [this] { bridge_.reset(); };
    window_.onClose = [this] {
        bridge_.reset();
        if (onClose) onClose();
    };
    connect(&window_, &BoosterPageWindow::refused, this, &BoosterWindow::refused);
}

BoosterWindow::~BoosterWindow() {
    // bridge_ is declared after window_ and so destroyed first; a close during window_'s
    // destruction must not reach it.
    window_.onClose = nullptr;
}

}  // namespace vesk
