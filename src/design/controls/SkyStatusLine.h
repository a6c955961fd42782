// The status line under the power orb: a status word and a clock of the time
// elapsed since a moment, with the clock's text and its spoken form.
#pragma once

#include "RussianPlural.h"
#include "tokens/SkyColor.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <array>

namespace quelt::design::SkyStatusLine {

inline constexpr double height = 56;
inline constexpr double spacing = 1;
inline constexpr double wordSize = 22;  // scaled with title2, semibold
inline constexpr double wordTracking = -0.35;
inline constexpr double wordShrink = 0.7;
inline constexpr double wordShift = 5;   // a new word rises these points into place
inline constexpr double clockSize = 17;  // scaled with body, semibold, tabular digits
// Changes ease in and out over this long under reduce motion (else springUI).
inline constexpr double reducedSeconds = 0.2;

struct Shadow {
    SkyColor color;
    double radius = 0;
    double y = 0;
};
// Both on the whole block, in this order.
inline constexpr std::array<Shadow, 2> shadows{Shadow{{0.02, 0.10, 0.28, 0.55}, 1.2, 0.6},
                                               Shadow{{0.02, 0.10, 0.28, 0.40}, 9, 2}};

// "m:ss" under an hour, else "h:mm:ss" (hours without limit); a negative span
// shows 0:00. The span is truncated toward zero to whole seconds; a span that
// is not a number shows 0:00 and an infinite one saturates.
QString stopwatch(double seconds);
QString stopwatch(const QDateTime& from, const QDateTime& to);

// The span in words, in Russian: whole hours and minutes when at least a
// minute ("1 час 2 минуты", zero units left out, seconds dropped), otherwise
// whole seconds ("45 секунд", "0 секунд" for a negative span).
QString spoken(double seconds);
QString spoken(const QDateTime& from, const QDateTime& to);

// The Russian plural form for a count: one (1, 21, 101), few (2-4, 22-24),
// many (0, 5-20, 25-30, 11-14); a negative count by its magnitude.
using Plural = RussianPluralForm;
Plural russianPlural(qint64 count);

// Which characters of a new clock text roll into place: compared with the old
// text aligned at the right (the seconds), a character rolls when it differs
// or is new. One flag per character of `to`.
QList<bool> rollingCharacters(const QString& from, const QString& to);
// The digits' roll: a spring of 0.3 s response and 0.85 damping.
inline constexpr double rollResponse = 0.3;
inline constexpr double rollDamping = 0.85;

// Milliseconds from `now` to the next firing of the clock's schedule, which
// fires at since + k seconds (k = 0, 1, 2, ...); strictly after `now`.
qint64 millisecondsToNextTick(const QDateTime& since, const QDateTime& now);

}  // namespace quelt::design::SkyStatusLine
