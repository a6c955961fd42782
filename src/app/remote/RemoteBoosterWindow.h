// The booster window as the owner holds it while the window itself lives in
// the web helper: the model's bridge to the page stays here, beside the
// model, and its messages cross the helper's channel both ways. A helper
// that died and was started again is asked for the window again.
#pragma once

#include "BoosterHost.h"
#include "WebHelper.h"
#include "booster/BoosterBridge.h"

#include <QObject>
#include <QPointer>

class QSettings;

namespace vesk {

class BoosterModel;

class RemoteBoosterWindow final : public QObject, public BoosterHost {
    Q_OBJECT
public:
    RemoteBoosterWindow(WebHelper& helper, BoosterModel& model, QSettings* defaults);
    ~RemoteBoosterWindow() override;

    void show() override;
    void render() override { bridge_.render(); }
    bool isShown() const override { return shown_; }
    BoosterBridge& bridge() { return bridge_; }

private:
    void received(const HelperWire::BoosterNews& message);
    void closed();
    void helperRestarted();

    QPointer<WebHelper> helper_;
    BoosterBridge bridge_;
    bool shown_ = false;
    bool focused_ = false;
    bool closed_ = false;
};

}  // namespace vesk
