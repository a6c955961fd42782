// How the program names itself to Qt, the desktop and its stores.
#pragma once

#include <QString>

class QCoreApplication;

namespace vesk {

// The bundle identifier the program's settings, folders and logs are named
// after.
inline constexpr auto bundleIdentifier = "app.quelt.mac";

// The version the user sees ("1.0.0") and the build number that stores keep
// beside what they wrote, both fixed when the program is built.
QString shortVersion();
QString buildNumber();

// Names the application and lets SIGINT, SIGTERM and SIGHUP end it through
// the event loop, so that a terminal or a session manager quits it cleanly.
void setUpApplication(QCoreApplication& app);

}  // namespace vesk
