// How long the user has not touched the keyboard or the mouse. The silent
// update waits for an absent user; a desktop that cannot tell reports the
// user as present, so nothing is ever installed behind someone's back.
#pragma once

#include <QDBusConnection>
#include <QString>

#include <QCoro/QCoroTask>

namespace vesk::platform {

class IdleTime {
public:
    virtual ~IdleTime() = default;

    // Seconds since the last input event of any kind; 0 when unknown.
    virtual QCoro::Task<double> seconds() = 0;

    // The desktop's own monitor when the session has one.
    static IdleTime& system();
};

// The session's idle monitors over D-Bus: GNOME's (org.gnome.Mutter.IdleMonitor,
// milliseconds) and, where there is none, the freedesktop screensaver's
// (org.freedesktop.ScreenSaver GetSessionIdleTime, seconds; KDE answers it).
// Neither present, or neither answering within a second: 0.
class DesktopIdleTime final : public IdleTime {
public:
    explicit DesktopIdleTime(QDBusConnection bus = QDBusConnection::sessionBus());
    QCoro::Task<double> seconds() override;

    static constexpr auto mutterService = "org.gnome.Mutter.IdleMonitor";
    static constexpr auto screenSaverService = "org.freedesktop.ScreenSaver";

private:
    QDBusConnection bus_;
};

}  // namespace vesk::platform
