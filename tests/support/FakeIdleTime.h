// A scripted idle clock for tests.
#pragma once

#include "IdleTime.h"

namespace vesk::platform {

class FakeIdleTime final : public IdleTime {
public:
    double idle = 0;
    int asked = 0;
    QCoro::Task<double> seconds() override {
        ++asked;
        co_return idle;
    }
};

}  // namespace vesk::platform
