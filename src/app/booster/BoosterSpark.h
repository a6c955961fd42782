// The spark: the small latency line of the games entrance on the booster's
// page, one point at most every ten seconds, the last thirty kept. It starts
// afresh whenever the games go by another entrance (or by none).
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace vesk {

class BoosterSpark {
public:
    // The latency points in milliseconds, oldest first.
    const QList<int>& points() const { return points_; }

    // One look at the games entrance (its tag and latency, when known) at
    // `now`.
    void add(const std::optional<QString>& via, std::optional<int> ms, const QDateTime& now);

private:
    QList<int> points_;
    std::optional<QDateTime> at_;
    QString via_;
};

}  // namespace vesk
