/*
 * Asks the session's idle monitors in turn and gives the first usable answer in seconds. Each
 * question is a coroutine that suspends while its D-Bus call is pending, and any failed or
 * unusable reply moves on to the next monitor, then to 0. The object must outlive a running query,
 * which reads its connection again after the first wait.
 */
#include "IdleTime.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <QCoro/QCoroSignal>

#include <cmath>
#include <memory>
#include <optional>

namespace vesk::platform {

namespace {

constexpr int answerWithinMs = 1000;

// One call without blocking the GUI thread; its first argument as a
// non-negative number, or nothing.
QCoro::Task<std::optional<double>> ask(QDBusConnection bus, QDBusMessage call) {
    auto watcher = std::make_unique<QDBusPendingCallWatcher>(bus.asyncCall(call, answerWithinMs));
    // A call that has already finished is read straight away, without suspending.
    if (!watcher->isFinished()) co_await qCoro(watcher.get(), &QDBusPendingCallWatcher::finished);
    const QDBusMessage reply = watcher->reply();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return std::nullopt;
    bool ok = false;
    const double value = reply.arguments().constFirst().toDouble(&ok);
    // Negative, infinite and NaN values count as no answer, so they never reach the caller as an
    // idle time.
    if (!ok || !std::isfinite(value) || value < 0) co_return std::nullopt;
    co_return value;
}

}  // namespace

IdleTime& IdleTime::system() {
    static DesktopIdleTime idle;
    return idle;
}

DesktopIdleTime::DesktopIdleTime(QDBusConnection bus) : bus_(std::move(bus)) {}

QCoro::Task<double> DesktopIdleTime::seconds() {
    if (!bus_.isConnected()) co_return 0.0;
    // A name nobody owns answers with an error at once; no lookup first.
    {
        const auto ms = co_await ask(bus_, QDBusMessage::createMethodCall(
                                               QString::fromLatin1(mutterService),
                                               QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
                                               QStringLiteral("org.gnome.Mutter.IdleMonitor"),
                                               QStringLiteral("GetIdletime")));
        // Milliseconds become seconds: 90000 gives 90.0. The test is for presence, not value, so a
        // reported 0 is returned and the second monitor is not asked.
        if (ms) co_return *ms / 1000.0;
    }
    {
        const auto s = co_await ask(
            bus_, QDBusMessage::createMethodCall(QString::fromLatin1(screenSaverService),
                                                 QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                 QString::fromLatin1(screenSaverService),
                                                 QStringLiteral("GetSessionIdleTime")));
        if (s) co_return *s;
    }
    co_return 0.0;
}

}  // namespace vesk::platform
