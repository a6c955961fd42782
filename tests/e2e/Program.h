// The program as its main function runs it, after the application object:
// one instance per session on the bus, then the program's own launch.
#pragma once

#include "shell/AppLaunch.h"
#include "shell/SingleInstance.h"

#include <QStringList>

#include <memory>

namespace vesk::e2e {

class Program {
public:
    explicit Program(const QStringList& arguments)
        : claimed_(instance_.claim(false)),
          launch_(std::make_unique<AppLaunch>(instance_, arguments)) {}

    bool claimed() const { return claimed_; }
    AppDelegate& owner() { return launch_->owner(); }

private:
    SingleInstance instance_;
    bool claimed_;
    std::unique_ptr<AppLaunch> launch_;
};

}  // namespace vesk::e2e
