// What the application sets on its tunnel configuration before every start.
// A plain value: the configuration object carries one, the application edits
// it and then saves the configuration.
#pragma once

#include <QList>
#include <QString>

namespace vesk::platform {

struct TunnelSettings {
    // An on-demand rule. There is one kind: connect, matching every network
    // interface (keep the tunnel up whenever any network is there).
    enum class OnDemandRule { connect };

    // Whether the configuration's protocol is a tunnel-provider protocol;
    // only such a configuration carries a provider bundle identifier.
    bool tunnelProvider = false;
    // The tunnel extension that runs the tunnel ("app.quelt.mac.tunnel").
    QString providerBundleIdentifier;
    QString serverAddress;
    bool disconnectOnSleep = false;
    // The name the system shows for the tunnel.
    QString localizedDescription;
    bool enabled = false;
    bool onDemandEnabled = false;
    QList<OnDemandRule> onDemandRules;

    bool operator==(const TunnelSettings&) const = default;
};

}  // namespace vesk::platform
