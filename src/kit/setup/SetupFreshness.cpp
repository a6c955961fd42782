#include "setup/SetupFreshness.h"

#include <QCryptographicHash>

namespace quelt {

QString SetupFreshness::digest(QStringView text) {
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

void SetupFreshness::compare(const std::optional<QString>& running,
                             const std::optional<QString>& stored) {
    if (!running || !stored) return;
    if (*running == *stored) return;
    if (forcedFor_ == stored) return;
    forcedFor_ = stored;
    pending_ = true;
}

bool SetupFreshness::shouldFetch(bool on, bool stale, const QDateTime& now) {
    if (!on || !stale) return false;
    if (pending_) return false;
    if (triedAt_) {
        const double elapsed = double(triedAt_->msecsTo(now)) / 1000.0;
        // A clock set back puts `now` before the last try; waiting for it to
        // catch up could block refetching for days, so the pause counts as over.
        if (elapsed >= 0 && elapsed < retryPause) return false;
    }
    triedAt_ = now;
    return true;
}

void SetupFreshness::fetched(bool changed) {
    if (changed) pending_ = true;
}

bool SetupFreshness::shouldReconnect(bool on, bool busy) {
    if (!pending_) return false;
    if (on && busy) return false;
    pending_ = false;
    return on;
}

void SetupFreshness::connected() {
    pending_ = false;
}

}  // namespace quelt
