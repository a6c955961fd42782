// The answer of the sources request: a title and its video sources.
#pragma once

#include "vesk/PlaySource.h"
#include "vesk/PlayTitle.h"

#include <QList>

namespace quelt {

struct PlaySources {
    PlayTitle title;
    QList<PlaySource> sources;

    bool operator==(const PlaySources&) const = default;
};

}  // namespace quelt
