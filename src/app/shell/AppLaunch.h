// The program once it may run, after the application object and its claim
// on the session: the install identifier settled in the background, the
// owner with the program's own parts, the menu keys, the URLs it was started
// with, the URLs later launches hand it, and launch. The program's main
// function and the end-to-end test both run it this way.
#pragma once

#include "AppDelegate.h"
#include "SingleInstance.h"
#include "menu/MenuKeys.h"

#include <QStringList>

#include <memory>

namespace vesk {

// Before the program's first window: Qt Quick's software renderer where
// OpenGL would be drawn in software anyway (platform/DisplayGraphics.h).
void chooseSceneGraph();

class AppLaunch {
public:
    // `instance` takes the URLs of later launches while this lives.
    AppLaunch(SingleInstance& instance, const QStringList& arguments);
    ~AppLaunch();
    AppLaunch(const AppLaunch&) = delete;
    AppLaunch& operator=(const AppLaunch&) = delete;

    AppDelegate& owner() { return *delegate_; }

private:
    SingleInstance& instance_;
    std::unique_ptr<AppDelegate> delegate_;
    std::unique_ptr<MenuKeys> keys_;
};

}  // namespace vesk
