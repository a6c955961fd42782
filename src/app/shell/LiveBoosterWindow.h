// The booster window behind the owner's view of it.
#pragma once

#include "BoosterHost.h"

#include <memory>

class QSettings;

namespace vesk {

class BoosterModel;
class BoosterWindow;

class LiveBoosterWindow final : public BoosterHost {
public:
    LiveBoosterWindow(BoosterModel& model, QSettings* defaults);
    ~LiveBoosterWindow() override;

    void show() override;
    void render() override;
    bool isShown() const override;

private:
    std::unique_ptr<BoosterWindow> window_;
};

}  // namespace vesk
