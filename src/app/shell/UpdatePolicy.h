// When a ready update may be installed without asking, and what the menu's
// "check for updates" tells: plain rules over what the owner sees, so that
// every case is a row of a table.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vesk::UpdatePolicy {

// What the owner sees when it decides.
struct Scene {
    bool cinemaOpen = false;      // a cinema window exists (even hidden or minimised)
    bool boosterWindow = false;   // a booster window exists
    bool boosterInView = false;   // ... and is shown, not minimised, exposed
    bool panelShown = false;      // the connection panel is shown
    bool connectionBusy = false;  // starting or waiting for approval
    bool gameInPlay = false;
    bool connected = false;  // the phase is on
    bool operator==(const Scene&) const = default;
};

// Seconds without input before a connected user counts as away.
inline constexpr double idleNeeded = 600.0;

// A ready update exists and is not the version installed last ("update.applied"):
// a version installed once is never installed again without the user's command.
bool canAutoApply(const std::optional<QString>& ready, const std::optional<QString>& applied);

enum class Silent {
    no,        // something holds it back
    yes,       // install now
    whenIdle,  // install when the user has been idle for idleNeeded seconds
};

// The silent-update rule of the application timer and of a new ready update.
Silent silent(bool canAutoApply, const Scene& scene);
// Whether a connect asks the updater to install first.
bool beforeConnect(bool canAutoApply, const Scene& scene);

// An alert of the menu command.
struct Alert {
    QString title;
    QString text;
    QStringList buttons;  // empty: the one default button
    bool operator==(const Alert&) const = default;
};

// What the check on request tells: with an update ready, the offer (buttons
// "Обновить" and "Позже"); else the latest version, or the failure.
Alert checked(const std::optional<QString>& ready, const std::optional<QString>& failure,
              const QString& current);
// The alert when "Обновить" installed nothing; `downloadPage` is shown
// without its scheme.
Alert notInstalled(const QString& downloadPage);

// The notice after a relaunch into a new version.
inline constexpr auto noticeId = "vesk-updated";
QString noticeTitle();
QString noticeBody(const QString& version);

}  // namespace vesk::UpdatePolicy
