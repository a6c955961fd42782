// One dubbed audio variant of a source. An episode's stream of the variant
// lies under `base` (see PlayRules::dubURL).
#pragma once

#include <QString>

namespace quelt {

struct PlayDub {
    QString voice;
    QString base;

    bool operator==(const PlayDub&) const = default;
};

}  // namespace quelt
