// The user's playback preferences as the service stores them. The defaults
// are those of an answer without preferences.
#pragma once

#include <QMap>
#include <QString>

#include <optional>

namespace quelt {

struct PlayPrefs {
    std::optional<QString> voice;  // preferred voice for every title
    QMap<qint64, QString> voices;  // voice chosen for a title, by title id
    std::optional<QString> subs;   // as stored, possibly empty
    bool autoNext = true;
    bool autoSkip = false;
    std::optional<QString> source;  // preferred source id

    bool operator==(const PlayPrefs&) const = default;
};

}  // namespace quelt
