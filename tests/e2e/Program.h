// The program as its main function runs it, after the application object:
// one instance per session on the bus, the owner with the program's own
// parts, the menu keys, opened URLs and launch.
#pragma once

#include "shell/AppDelegate.h"
#include "shell/MenuKeys.h"
#include "shell/SingleInstance.h"

#include <QStringList>

#include <memory>

namespace vesk::e2e {

class Program {
public:
    explicit Program(const QStringList& arguments);
    ~Program();

    bool claimed() const { return claimed_; }
    AppDelegate& owner() { return *delegate_; }

private:
    SingleInstance instance_;
    bool claimed_ = false;
    std::unique_ptr<AppDelegate> delegate_;
    std::unique_ptr<MenuKeys> keys_;
};

}  // namespace vesk::e2e
