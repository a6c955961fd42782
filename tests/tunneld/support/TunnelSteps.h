// The steps a test takes through the service's socket, as the application
// takes them: keep the tunnel on, start it and watch it come up, see it up
// after a restart, stop it.
#pragma once

#include "ServiceClient.h"
#include "ServiceUnderTest.h"

#include "links/ShareKey.h"

#include <QJsonArray>
#include <QJsonObject>

namespace vesk::tunnel::fixture {

using namespace Qt::StringLiterals;

// The settings of a tunnel kept on: started again whenever it ends.
inline const QJsonObject keepOnSettings{{u"tunnelProvider"_s, true},
                                        {u"providerBundleIdentifier"_s, u"app.quelt.mac.tunnel"_s},
                                        {u"serverAddress"_s, u"Vesk"_s},
                                        {u"disconnectOnSleep"_s, false},
                                        {u"localizedDescription"_s, u"Vesk"_s},
                                        {u"enabled"_s, true},
                                        {u"onDemandEnabled"_s, true},
                                        {u"onDemandRules"_s, QJsonArray{u"connect"_s}}};

// The first key's secret: it must reach the core and nothing else.
inline const QString secret = u"0f1e2d3c-aaaa-bbbb-cccc-5e6f7a8b9c0d"_s;
QList<quelt::ShareKey> twoKeys();

class TunnelSteps {
public:
    TunnelSteps(NetworkSpaces& spaces, ServiceUnderTest& service)
        : spaces_(spaces), running_(service) {}

    QJsonObject startRequest(const QString& config, const QString& pinned = {}) const;
    bool keepOn(ServiceClient& control);

    // Connects through `control` with `watcher` watching, kept on when
    // asked; the watcher sees "connecting", then "connected".
    void connectTunnel(ServiceClient& control, ServiceClient& watcher, bool keptOn = false);
    // Starts the tunnel, kept on, through `control`, with `watcher`
    // watching, until it is connected.
    void connectKeptOn(ServiceClient& control, ServiceClient& watcher);
    // The tunnel comes up, or is up, as a new watcher sees it.
    void expectConnected();
    // A kept-on tunnel whose service stopped in order, as at a shutdown.
    void leaveAKeptOnTunnel();
    // The user's stop, until the tunnel's device is gone.
    void stopTunnel();

private:
    void start(ServiceClient& control, ServiceClient& watcher, bool keptOn);

    NetworkSpaces& spaces_;
    ServiceUnderTest& running_;
};

}  // namespace vesk::tunnel::fixture
