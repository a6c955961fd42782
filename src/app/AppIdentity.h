// How the program names itself to Qt, the desktop and its stores.
#pragma once

#include <QString>

class QCoreApplication;

namespace vesk {

// The bundle identifier the program's settings, folders and logs are named
// after.
inline constexpr auto bundleIdentifier = "app.quelt.mac";

// Names the application and lets SIGINT, SIGTERM and SIGHUP end it through
// the event loop, so that a terminal or a session manager quits it cleanly.
void setUpApplication(QCoreApplication& app);

}  // namespace vesk
