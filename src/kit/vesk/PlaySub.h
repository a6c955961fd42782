// One subtitle track of a source or an episode.
#pragma once

#include <QHash>
#include <QString>

namespace quelt {

struct PlaySub {
    QString label;
    QString url;  // as the service gives it

    bool operator==(const PlaySub&) const = default;
};

inline size_t qHash(const PlaySub& sub, size_t seed = 0) {
    return qHashMulti(seed, sub.label, sub.url);
}

}  // namespace quelt
