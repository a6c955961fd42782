/*
 * Collects latency points for one entrance at a time, dropping them when the tag changes, even if
 * no latency is known yet.
 */
#include "BoosterSpark.h"

namespace vesk {

namespace {

constexpr double sparkGap = 10;  // seconds between points
constexpr int sparkLength = 30;

}  // namespace

void BoosterSpark::add(const std::optional<QString>& via, std::optional<int> ms,
                       const QDateTime& now) {
    const QString tag = via.value_or(QString());
    if (tag != via_) {
        points_.clear();
        via_ = tag;
    }
    if (!via || !ms || *ms <= 0) return;
    // With a point taken at 0 s, a look at 9.9 s is skipped and one at 10 s counts.
    if (at_ && double(at_->msecsTo(now)) / 1000.0 < sparkGap) return;
    points_.append(*ms);
    while (points_.size() > sparkLength) points_.removeFirst();
    at_ = now;
}

}  // namespace vesk
