// The follow (bookmark) and reminder (bell) icon toggles of release rows and
// cards: one of two symbols in a 44-point square, gold when on. They hold no
// state: the owner passes `isOn` and flips it in the action.
#pragma once

#include "tokens/SkyColor.h"

#include <QString>

#include <optional>

namespace quelt::design::SkyToggle {

enum class Kind { bookmark, bell };

struct Look {
    QString symbol;
    double size = 0;  // points, fixed: it does not follow the text size
    int weight = 600;
    SkyColor color;
    bool operator==(const Look&) const = default;
};
Look look(Kind kind, bool isOn);

// The bookmark bounces once on each change of this value; the bell never.
bool bounceTrigger(Kind kind, bool isOn, bool reduceMotion);
// The symbols cross over when they change, unless motion is reduced.
bool replaces(bool reduceMotion);

// Spoken texts: the label names the subject when there is one (an empty one
// included), the value says the state.
QString label(Kind kind, const std::optional<QString>& subject);
QString value(Kind kind, bool isOn);

inline constexpr double side = 44;
// The symbol's swap and bounce (timed, as the platform's symbol effects).
inline constexpr double replaceSeconds = 0.2;
inline constexpr double replaceFromScale = 0.6;
inline constexpr double bounceSeconds = 0.36;
inline constexpr double bounceScale = 1.22;

}  // namespace quelt::design::SkyToggle
