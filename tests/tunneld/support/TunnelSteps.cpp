/*
 * Drives the tunnel service over its socket and checks the answers with gtest assertions. Starting
 * keeps one order: both clients open, the watcher subscribes, the keep-on settings are saved if
 * asked, then the start request goes out, so the watcher is listening before anything starts. A
 * fatal assertion leaves only the function it stands in, so callers wrap these steps in
 * ASSERT_NO_FATAL_FAILURE to stop as well.
 */
#include "TunnelSteps.h"

#include "Wait.h"

#include "core/ForeignConfig.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace vesk::tunnel::fixture {

QList<quelt::ShareKey> twoKeys() {
    return {*quelt::ShareKey::fromParsing(u"vless://"_s + secret +
                                          u"@one.example:443?security=tls&sni=one.example#One"_s),
            *quelt::ShareKey::fromParsing(u"trojan://second-secret@two.example:443#Two"_s)};
}

QJsonObject TunnelSteps::startRequest(const QString& config, const QString& pinned) const {
    return {{u"op"_s, u"start"_s},
            {u"options"_s,
             QJsonObject{{u"config"_s, config}, {u"pinned"_s, pinned}, {u"games"_s, u"0"_s}}}};
}

bool TunnelSteps::keepOn(ServiceClient& control) {
    // A reply without "ok" gives an undefined value, which does not equal true, so it counts as a
    // failure.
    return control.request({{u"op"_s, u"save"_s}, {u"settings"_s, keepOnSettings}}).value(u"ok") ==
           true;
}

void TunnelSteps::start(ServiceClient& control, ServiceClient& watcher, bool keptOn) {
    ASSERT_TRUE(control.open(running_.socket_) && watcher.open(running_.socket_));
    watcher.request({{u"op"_s, u"watch"_s}});
    if (keptOn) {
        ASSERT_TRUE(keepOn(control));
    }
    const QJsonObject started =
        control.request(startRequest(quelt::ForeignConfig::build(twoKeys())));
    ASSERT_EQ(started.value(u"ok"), true) << QJsonDocument(started).toJson().toStdString();
}

void TunnelSteps::connectTunnel(ServiceClient& control, ServiceClient& watcher, bool keptOn) {
    ASSERT_NO_FATAL_FAILURE(start(control, watcher, keptOn));
    // The exact sequence is required here, 2 and then 3; connectKeptOn checks only the final 3.
    ASSERT_EQ(watcher.statusesUntil(3), (QList<int>{2, 3}));
}

void TunnelSteps::connectKeptOn(ServiceClient& control, ServiceClient& watcher) {
    ASSERT_NO_FATAL_FAILURE(start(control, watcher, true));
    ASSERT_EQ(watcher.statusUntil(3), 3);
}

void TunnelSteps::expectConnected() {
    ServiceClient watcher;
    ASSERT_TRUE(watcher.open(running_.socket_));
    // The reply to "watch" carries the current status, so a tunnel already at 3 passes without
    // waiting for a change.
    if (watcher.request({{u"op"_s, u"watch"_s}}).value(u"status") != 3) {
        ASSERT_EQ(watcher.statusUntil(3), 3);
    }
}

void TunnelSteps::leaveAKeptOnTunnel() {
    {
        // The inner block destroys both clients before the service is stopped.
        ServiceClient control;
        ServiceClient watcher;
        ASSERT_NO_FATAL_FAILURE(connectTunnel(control, watcher, true));
    }
    ASSERT_NO_FATAL_FAILURE(running_.stopServiceInOrder());
}

void TunnelSteps::stopTunnel() {
    ServiceClient control;
    ASSERT_TRUE(control.open(running_.socket_));
    ASSERT_EQ(control.request({{u"op"_s, u"stop"_s}}).value(u"ok"), true);
    ASSERT_TRUE(quelt::test::waitFor([this] { return !spaces_.interfaceUp(); }));
}

}  // namespace vesk::tunnel::fixture
