// The tunnel's configuration and status through the real tunnel service:
// kept with the service, followed while it comes and goes, and the service
// that answers the socket now followed.
#include "ServiceTunnelFixture.h"

#include "vpn/ServiceTunnelConfiguration.h"
#include "vpn/ServiceTunnelPreferences.h"

#include <QObject>

namespace vesk::platform::servicetunnel {
namespace {

TEST_F(ServiceTunnelTest, KeepsTheOneConfigurationWithTheService) {
    startService();
    ServiceTunnelPreferences preferences(socket_);
    auto none = quelt::test::run(preferences.loadAll());
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->isEmpty());

    const std::shared_ptr<TunnelConfiguration> made = preferences.makeNew();
    EXPECT_EQ(made->session(), nullptr);
    made->settings() = vesk();
    EXPECT_EQ(quelt::test::run(made->save()), std::nullopt);
    EXPECT_EQ(quelt::test::run(made->loadBack()), std::nullopt);
    EXPECT_EQ(made->settings(), vesk());
    ASSERT_NE(made->session(), nullptr);

    auto saved = quelt::test::run(preferences.loadAll());
    ASSERT_TRUE(saved.has_value());
    ASSERT_EQ(saved->size(), 1);
    EXPECT_EQ(saved->first()->settings(), vesk());
}

TEST_F(ServiceTunnelTest, TellsNoOneOfItsConnectionEndingAsItIsDestroyed) {
    startService();
    auto preferences = std::make_unique<ServiceTunnelPreferences>(socket_);
    waitFor([&] { return preferences->connection()->status() == TunnelSession::disconnected; });
    ASSERT_EQ(preferences->connection()->status(), TunnelSession::disconnected);
    // The owner of the preferences is itself being destroyed at this point.
    int changed = 0;
    QObject::connect(preferences.get(), &TunnelPreferences::statusChanged,
                     [&changed] { ++changed; });
    preferences.reset();
    EXPECT_EQ(changed, 0);
}

TEST_F(ServiceTunnelTest, FollowsTheStatusAndPassesTheServicesRefusals) {
    startService();
    ServiceTunnelPreferences preferences(socket_);
    int changed = 0;
    QObject::connect(&preferences, &TunnelPreferences::statusChanged, [&changed] { ++changed; });
    waitFor([&] { return preferences.connection()->status() == TunnelSession::disconnected; });
    EXPECT_EQ(preferences.connection()->status(), TunnelSession::disconnected);
    EXPECT_GE(changed, 1);

    const std::shared_ptr<TunnelConfiguration> configuration = preferences.makeNew();
    configuration->settings() = vesk();
    TunnelSession* session = configuration->session();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->connectedDate(), std::nullopt);

    // The service has no core: its own error, with the user's sentence.
    const std::optional<TunnelError> refused =
        quelt::test::run(session->start({u"{}"_s, u""_s, u"0"_s}));
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->domain, ServiceActivation::serviceDomain());
    EXPECT_EQ(refused->code, 3);
    EXPECT_TRUE(refused->description.contains(u"Ядро"_s));

    // Nothing is connected: the observatory has no answer.
    EXPECT_EQ(quelt::test::run(session->sendProviderMessage(R"({"ask":"observatory"})")),
              std::nullopt);

    // The service goes away: the status becomes invalid.
    service_.reset();
    waitFor([&] { return preferences.connection()->status() == TunnelSession::invalid; });
    EXPECT_EQ(preferences.connection()->status(), TunnelSession::invalid);
}

TEST_F(ServiceTunnelTest, AWatchWaitingForTheServiceFindsItWhenItStarts) {
    // Started before the service: no socket yet, not even its folder.
    ServiceTunnelPreferences preferences(socket_);
    settle();
    ASSERT_EQ(preferences.connection()->status(), TunnelSession::invalid);

    // The socket's folder is watched: the service is found when it comes,
    // without waiting for the slow retry.
    startService();
    waitFor([&] { return preferences.connection()->status() == TunnelSession::disconnected; });
    EXPECT_EQ(preferences.connection()->status(), TunnelSession::disconnected);

    // Gone and back: found again.
    service_.reset();
    waitFor([&] { return preferences.connection()->status() == TunnelSession::invalid; });
    ASSERT_EQ(preferences.connection()->status(), TunnelSession::invalid);
    startService();
    waitFor([&] { return preferences.connection()->status() == TunnelSession::disconnected; });
    EXPECT_EQ(preferences.connection()->status(), TunnelSession::disconnected);
}

TEST_F(ServiceTunnelTest, WithoutTheServiceNothingLoads) {
    ServiceTunnelPreferences preferences(socket_);
    const auto loaded = quelt::test::run(preferences.loadAll());
    ASSERT_FALSE(loaded.has_value());
    // Not the read-write failure, which the application takes quietly: a
    // service that does not answer is told to the user.
    EXPECT_EQ(loaded.error().domain, ServiceActivation::serviceDomain());
    EXPECT_NE(loaded.error().code, TunnelError::configurationReadWriteFailed);
    EXPECT_EQ(loaded.error().description, u"Служба подключения не отвечает."_s);
    const std::shared_ptr<TunnelConfiguration> configuration = preferences.makeNew();
    const std::optional<TunnelError> saved = quelt::test::run(configuration->save());
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(*saved, loaded.error());
}

// The watch follows the service that answers the socket now: one that took
// the socket's path over while the watched one still runs is followed
// within seconds, never the stale process.
TEST_F(ServiceTunnelTest, TheWatchFollowsTheServiceThatTookTheSocketOver) {
    StandInService first(socket_);
    ASSERT_TRUE(first.isListening());
    first.answerStatus(quelt::TunnelWire::Status::connected);
    ServiceTunnelPreferences preferences(socket_);
    waitFor([&] { return preferences.connection()->status() == TunnelSession::connected; });
    ASSERT_EQ(preferences.connection()->status(), TunnelSession::connected);

    StandInService second(socket_);
    ASSERT_TRUE(second.isListening());
    second.answerStatus(quelt::TunnelWire::Status::disconnected);
    waitFor([&] { return preferences.connection()->status() == TunnelSession::disconnected; },
            30000);
    EXPECT_EQ(preferences.connection()->status(), TunnelSession::disconnected);
}

}  // namespace
}  // namespace vesk::platform::servicetunnel
