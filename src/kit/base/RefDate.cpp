#include "base/RefDate.h"

#include "base/Numbers.h"

#include <cmath>

namespace quelt::RefDate {

std::optional<QDateTime> from1970(double seconds) {
    if (!std::isfinite(seconds)) return std::nullopt;
    // QDateTime holds milliseconds. Round to the nearest one: a stored date
    // that was a whole millisecond comes back as, say, 0.998999999 s after
    // the shift between epochs, and rounding down would lose a millisecond
    // on every write and read.
    const auto ms = Numbers::truncInRange<qint64>(std::round(seconds * 1000.0));
    if (!ms) return std::nullopt;
    QDateTime d = QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
    if (!d.isValid()) return std::nullopt;
    return d;
}

std::optional<QDateTime> from2001(double seconds) {
    return from1970(seconds + secondsFrom1970To2001);
}

double to1970(const QDateTime& date) {
    return double(date.toMSecsSinceEpoch()) / 1000.0;
}

double to2001(const QDateTime& date) {
    return to1970(date) - secondsFrom1970To2001;
}

}  // namespace quelt::RefDate
