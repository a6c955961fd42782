/*
 * Builds the connection model's default surroundings from the system's own settings, clock,
 * keychain, probes and browser.
 */
#include "ConnectionEnvironment.h"

#include "DesktopProfile.h"
#include "EntrancePinger.h"
#include "SecretCache.h"
#include "Whoami.h"

#include "store/InstallID.h"

#include <QDesktopServices>

namespace vesk {

// The settings, clock, sleeper and time zone are taken once, here; the lambdas do their work at
// each call.
ConnectionEnvironment ConnectionEnvironment::standard() {
    // Designated initializers must keep the order in which the struct declares its fields.
    return ConnectionEnvironment{
        .defaults = std::shared_ptr<QSettings>(quelt::InstallID::applicationSettings()),
        .clock = quelt::Clock::system(),
        .sleeper = quelt::Sleeper::system(),
        .hasStoredLink =
            [] {
                // Tests presence only, not what the link contains.
                return SecretCache::standard()
                    .read(QString(DesktopProfile::linkAccount))
                    .has_value();
            },
        .whoami = [](bool anyExit) { return Whoami::check(anyExit); },
        .ping = [](quelt::XrayConfig::ProbeTarget target,
                   double timeout) { return EntrancePinger::measure(std::move(target), timeout); },
        .openURL = [](const QUrl& url) { QDesktopServices::openUrl(url); },
        .timeZone = QTimeZone::systemTimeZone(),
    };
}

}  // namespace vesk
