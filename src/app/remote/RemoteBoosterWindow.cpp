#include "RemoteBoosterWindow.h"

#include "booster/BoosterModel.h"

using namespace Qt::StringLiterals;

namespace vesk {

using HelperWire::Kind;

RemoteBoosterWindow::RemoteBoosterWindow(WebHelper& helper, BoosterModel& model,
                                         QSettings* defaults)
    : helper_(&helper),
      bridge_(
          model, defaults,
          [this](const QString& message) {
              if (helper_) helper_->tell(Kind::boosterPush, {{u"message"_s, message}});
          },
          [this] { return focused_; }) {
    connect(&helper, &WebHelper::received, this, &RemoteBoosterWindow::received);
    connect(&helper, &WebHelper::ended, this, &RemoteBoosterWindow::closed);
}

RemoteBoosterWindow::~RemoteBoosterWindow() = default;

void RemoteBoosterWindow::show() {
    if (helper_ && !closed_) helper_->send(Kind::showBooster);
}

void RemoteBoosterWindow::received(const HelperWire::Message& message) {
    switch (message.kind) {
        case Kind::boosterShown:
            bridge_.windowShown();
            break;
        case Kind::boosterState: {
            const bool wasFocused = focused_;
            const bool wasShown = shown_;
            shown_ = message.body.value(u"shown").toBool();
            focused_ = message.body.value(u"focused").toBool();
            bridge_.focusChanged();
            if (focused_ && !wasFocused) bridge_.windowActivated();
            if (shown_ != wasShown) bridge_.windowSeenChanged();
            if (((shown_ && !wasShown) || (focused_ && !wasFocused)) && onFront) onFront();
            break;
        }
        case Kind::boosterMessage:
            bridge_.receive(message.body.value(u"text").toString());
            break;
        case Kind::boosterLoading:
            bridge_.reset();
            break;
        case Kind::boosterClosed:
            closed();
            break;
        default:
            break;
    }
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

}  // namespace vesk
