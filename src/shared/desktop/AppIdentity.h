// How the program names itself to Qt, the desktop and its stores.
#pragma once

#include <QString>

class QCoreApplication;
class QTranslator;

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

// Qt's own texts (the file dialog's, the standard buttons', the text
// fields' menus) in Russian, as the rest of the interface speaks, from the
// translations the system keeps for Qt. Returns the installed translator
// (owned by `app`), or null when the system has none.
QTranslator* installQtTranslations(QCoreApplication& app);

}  // namespace vesk
