// Everything the connection model takes from its surroundings besides the
// tunnel controller and the setup store; standard() is the running
// program's, tests hand in their own clock, probes and settings.
#pragma once

#include "TunnelExit.h"

#include "base/Clock.h"
#include "core/XrayConfig.h"

#include <QCoro/QCoroTask>
#include <QSettings>
#include <QTimeZone>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace vesk {

struct ConnectionEnvironment {
    std::shared_ptr<QSettings> defaults;  // the application's settings
    std::shared_ptr<quelt::Clock> clock;
    std::shared_ptr<quelt::Sleeper> sleeper;
    // Whether the keychain holds a setup link (or pasted keys).
    std::function<bool()> hasStoredLink;
    // The exit check; nothing when it failed.
    std::function<QCoro::Task<std::optional<TunnelExit>>(bool anyExit)> whoami;
    // The direct probe of one entrance (milliseconds), nothing when silent.
    std::function<QCoro::Task<std::optional<int>>(quelt::XrayConfig::ProbeTarget, double)> ping;
    // Opens a web page with the system's default handler.
    std::function<void(const QUrl&)> openURL;
    // The zone the setup's end date is told in.
    QTimeZone timeZone = QTimeZone::systemTimeZone();

    static ConnectionEnvironment standard();
};

}  // namespace vesk
