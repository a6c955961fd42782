// The last-game card of the connection panel. Unlike the page's records its
// pictures are local file paths.
#pragma once

#include <QString>

#include <optional>

namespace quelt {

struct BoosterLastGame {
    QString id;
    QString name;
    std::optional<QString> header;
    std::optional<QString> hero;
    std::optional<QString> logo;
    QString note;
    bool playing = false;
    bool canPlay = false;

    bool operator==(const BoosterLastGame&) const = default;
};

}  // namespace quelt
