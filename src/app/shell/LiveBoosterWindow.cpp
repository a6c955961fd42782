/*
 * Wraps the booster window for its owner: calls go down to the window, and its closing comes back
 * through the owner's onClose, looked up at the time of each close.
 */
#include "LiveBoosterWindow.h"

#include "booster/BoosterWindow.h"

namespace vesk {

LiveBoosterWindow::LiveBoosterWindow(BoosterModel& model, QSettings* defaults)
    : window_(std::make_unique<BoosterWindow>(model, defaults)) {
    window_->onClose = [this] {
        if (onClose) onClose();
    };
}

LiveBoosterWindow::~LiveBoosterWindow() {
    // The callback holds `this`, so it is cut before the window itself is destroyed.
    window_->onClose = nullptr;
}

void LiveBoosterWindow::show() {
    window_->show();
}
void LiveBoosterWindow::render() {
    window_->render();
}
bool LiveBoosterWindow::isShown() const {
    return window_->isShown();
}

}  // namespace vesk
