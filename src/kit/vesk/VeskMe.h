// The signed-in account of the service with its viewer profiles, read
// leniently from the account answer {"me": {...}}: missing or unreadable
// fields take fixed defaults and unreadable profiles drop out.
#pragma once

#include "vesk/VeskJSON.h"

#include <QList>
#include <QString>

#include <optional>

namespace quelt {

struct VeskMe {
    struct Profile {
        QString id;
        QString name;
        QString color;  // as the service sends it, not interpreted
        bool main = false;
        qint64 kid = 0;
        bool locked = false;

        bool operator==(const Profile&) const = default;
    };

    QString name;
    QString state;
    std::optional<qint64> daysLeft;
    QList<Profile> profiles;
    QString profile;  // the id of the profile in use
    bool askProfile = false;

    bool operator==(const VeskMe&) const = default;

    // Nothing when the answer is not an object with an account object under
    // "me".
    static std::optional<VeskMe> parse(const VeskJSON& answer);

    // The first profile whose id is `profile`; no fallback to the main one.
    std::optional<Profile> currentProfile() const;
};

}  // namespace quelt
