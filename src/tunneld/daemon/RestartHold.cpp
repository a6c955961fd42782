#include "RestartHold.h"

#include "tunnel/TunnelLog.h"

#include <QFile>

#include <ctime>

namespace vesk::tunnel {

using namespace Qt::StringLiterals;
using quelt::tunnelLog;

RestartHold::RestartHold(TunnelStore& store, int boundMs, QObject* parent)
    : QObject(parent), store_(store), boundMs_(boundMs) {
    bound_.setSingleShot(true);
    connect(&bound_, &QTimer::timeout, this, &RestartHold::expired);
}

qint64 RestartHold::sinceBootMs() {
    // The time since boot goes on through a suspend and is the same for
    // every process: a mark of one service's is read right by the next.
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

QString RestartHold::boot() {
    QFile id(u"/proc/sys/kernel/random/boot_id"_s);
    if (!id.open(QIODevice::ReadOnly)) return {};
    return QString::fromLatin1(id.read(64)).trimmed();
}

void RestartHold::begin() {
    bound_.stop();
    holds_ = true;
    began_ = sinceBootMs();
    // Without its mark the hold still holds; only a service started
    // meanwhile would not know of it, and open the network as before.
    if (!store_.saveHold({boot(), began_}))
        qCWarning(tunnelLog) << "restart's hold not marked in the state folder";
}

void RestartHold::end() {
    bound_.stop();
    if (!std::exchange(holds_, false)) return;
    store_.forgetHold();
}

void RestartHold::await() {
    if (!holds_ || bound_.isActive()) return;
    const qint64 left = boundMs_ - (sinceBootMs() - began_);
    bound_.start(int(std::clamp<qint64>(left, 0, boundMs_)));
}

void RestartHold::pause() {
    bound_.stop();
}

bool RestartHold::carryOver() {
    const std::optional<TunnelStore::Hold> found = store_.loadHold();
    if (!found) return false;
    const qint64 since = sinceBootMs() - found->sinceBootMs;
    const QString thisBoot = boot();
    if (thisBoot.isEmpty() || found->boot != thisBoot || since < 0 || since >= boundMs_) {
        store_.forgetHold();
        return false;
    }
    holds_ = true;
    began_ = found->sinceBootMs;
    await();
    return true;
}

}  // namespace vesk::tunnel
