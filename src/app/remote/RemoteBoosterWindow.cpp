#include "RemoteBoosterWindow.h"

#include "booster/BoosterModel.h"

#include "base/Overloaded.h"

#include <utility>

namespace vesk {

namespace Wire = HelperWire;

RemoteBoosterWindow::RemoteBoosterWindow(WebHelper& helper, BoosterModel& model,
                                         QSettings* defaults)
    : helper_(&helper),
      bridge_(
          model, defaults,
          [this](const QString& message) {
              if (helper_) helper_->tell(Wire::BoosterPush{message});
          },
          [this] { return focused_; }) {
    connect(&helper, &WebHelper::boosterNews, this, &RemoteBoosterWindow::received);
    connect(&helper, &WebHelper::ended, this, &RemoteBoosterWindow::closed);
    connect(&helper, &WebHelper::restarted, this, &RemoteBoosterWindow::helperRestarted);
}

RemoteBoosterWindow::~RemoteBoosterWindow() = default;

void RemoteBoosterWindow::show() {
    if (helper_ && !closed_) helper_->send(Wire::ShowBooster{});
}

void RemoteBoosterWindow::received(const HelperWire::BoosterNews& message) {
    std::visit(quelt::Overloaded{
                   [this](const Wire::BoosterShown&) { bridge_.windowShown(); },
                   [this](const Wire::BoosterState& m) {
                       const bool wasFocused = std::exchange(focused_, m.focused);
                       const bool wasShown = std::exchange(shown_, m.shown);
                       bridge_.focusChanged();
                       if (focused_ && !wasFocused) bridge_.windowActivated();
                       if (shown_ != wasShown) bridge_.windowSeenChanged();
                       if (((shown_ && !wasShown) || (focused_ && !wasFocused)) && onFront)
                           onFront();
                   },
                   [this](const Wire::BoosterMessage& m) { bridge_.receive(m.text); },
                   [this](const Wire::BoosterLoading&) { bridge_.reset(); },
                   [this](const Wire::BoosterClosed&) { closed(); },
               },
               message);
}

void RemoteBoosterWindow::closed() {
    if (closed_) return;
    closed_ = true;
    const bool wasShown = shown_;
    shown_ = focused_ = false;
    bridge_.reset();
    if (wasShown) bridge_.windowSeenChanged();
    if (onClose) onClose();
}

// The page in the dead helper is gone with its state: the bridge starts
// over with the fresh page, which says "ready" again.
void RemoteBoosterWindow::helperRestarted() {
    if (!helper_ || closed_) return;
    const bool wasShown = std::exchange(shown_, false);
    focused_ = false;
    bridge_.reset();
    if (wasShown) bridge_.windowSeenChanged();
    helper_->send(Wire::ShowBooster{});
}

}  // namespace vesk
