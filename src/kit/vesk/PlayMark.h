// One skip mark of an episode (an opening, an ending, a recap), in seconds of
// video time. Marks compare as floats: a mark whose start is NaN equals
// nothing, not even itself.
#pragma once

#include <QHash>
#include <QString>

namespace quelt {

struct PlayMark {
    double start = 0;
    double stop = 0;
    QString label;

    bool operator==(const PlayMark&) const = default;
};

// 0.0 and -0.0 are equal marks, so they hash alike.
inline size_t qHash(const PlayMark& mark, size_t seed = 0) {
    return qHashMulti(seed, mark.start == 0 ? 0.0 : mark.start, mark.stop == 0 ? 0.0 : mark.stop,
                      mark.label);
}

}  // namespace quelt
