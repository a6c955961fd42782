// A restart the application makes of a running tunnel (a server picked, the
// games switch, a replaced setup, every other reconnect) stops it, waits
// 1.2 s and starts it again. The lock stands throughout: another account's
// streams reach nothing, the table is never deleted and no rule taken away,
// with keep-on on and off. Only the user's stop, or keep-on turned off,
// gives the network back; a start that fails keeps it closed and says why.
#include "RestartLockFixture.h"

namespace vesk::tunnel::servicetest {
namespace {

// The causes of a restart as the service meets them: what each new start
// carries. The server pick and the games switch, which a user may press
// many times in a row, are taken 20 times each; the rarer causes once
// each, in one series.
enum class Series { serverPicks, gamesSwitches, otherCauses };

struct Cause {
    const char* what;
    // How many times in a row.
    int times;
    // The start of the n-th restart of this cause.
    std::function<QJsonObject(int)> start;
};

class RestartLock : public RestartLockBase,
                    public ::testing::WithParamInterface<std::tuple<Series, bool>> {
protected:
    QList<Cause> causes(Series series) const {
        const QString pin = twoKeys().at(1).id;
        const QString replaced = quelt::ForeignConfig::build(otherKeys());
        const QString& same = config;
        switch (series) {
            case Series::serverPicks:
                return {{"a server picked", 20,
                         [=](int n) { return startWith(same, n % 2 ? QString() : pin, true); }}};
            case Series::gamesSwitches:
                return {{"the games switch", 20,
                         [=](int n) { return startWith(same, QString(), n % 2 == 1); }}};
            case Series::otherCauses:
                break;
        }
        return {
            {"a replaced setup", 1, [=](int) { return startWith(replaced, QString(), true); }},
            {"the setup replaced back", 1, [=](int) { return startWith(same, QString(), true); }},
            {"a region", 1, [=](int) { return startWith(same, QString(), true); }},
            {"an own game", 1, [=](int) { return startWith(same, QString(), true); }},
            {"the entrance pinned", 1, [=](int) { return startWith(same, pin, true); }},
            {"the service updated", 1, [=](int) { return startWith(same, pin, true); }},
        };
    }
};

// Each cause's restarts, the lock standing throughout, then the user's
// stop gives the network back.
TEST_P(RestartLock, StandsThroughEveryRestartUntilTheUsersStop) {
    const auto [series, keptOn] = GetParam();
    ASSERT_NO_FATAL_FAILURE(bringUp(keptOn));
    for (const Cause& cause : causes(series)) {
        SCOPED_TRACE(cause.what);
        for (int n = 0; n < cause.times; ++n) {
            SCOPED_TRACE(n);
            ASSERT_NO_FATAL_FAILURE(restart(keptOn, cause.start(n)));
        }
        heldThroughout("after the restarts");
    }
    // A stop whose kind cannot be read is refused and stops nothing.
    const QJsonObject mistyped = control->request({{u"op"_s, u"stop"_s}, {u"restart"_s, u"yes"_s}});
    EXPECT_EQ(mistyped.value(u"ok"), false);
    EXPECT_EQ(mistyped.value(u"error").toObject().value(u"code"), 1);
    EXPECT_EQ(status().value(u"status"), 3);
    ASSERT_NO_FATAL_FAILURE(usersStop(keptOn));
}

INSTANTIATE_TEST_SUITE_P(Causes, RestartLock,
                         ::testing::Combine(::testing::Values(Series::serverPicks,
                                                              Series::gamesSwitches,
                                                              Series::otherCauses),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<RestartLock::ParamType>& info) {
                             const Series series = std::get<0>(info.param);
                             const bool keptOn = std::get<1>(info.param);
                             const std::string name =
                                 series == Series::serverPicks     ? "TwentyServerPicks"
                                 : series == Series::gamesSwitches ? "TwentyGamesSwitches"
                                                                   : "EveryOtherCause";
                             return name + (keptOn ? "KeptOn" : "");
                         });

// The hold itself: its failed start and its bound.
using RestartHold = RestartLockBase;

// The start a restart waited for is refused: the network stays closed and
// the status says why, until the user's stop or keep-on turned off.
TEST_F(RestartHold, AFailedStartKeepsTheNetworkClosedWithItsSentence) {
    const QString refused =
        uR"({"inbounds":[{"protocol":"tun"},{"protocol":"socks","port":1080}],"outbounds":[]})"_s;
    struct Way {
        const char* what;
        std::function<QJsonObject()> givesBack;
    };
    const Way ways[] = {
        {"the user's stop", [] { return Wire::stopRequest(Wire::StopFor::user); }},
        {"keep-on turned off",
         [] {
             return QJsonObject{{u"op"_s, u"save"_s}, {u"settings"_s, settingsKeptOn(false)}};
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        ASSERT_NO_FATAL_FAILURE(bringUp(true));
        ASSERT_NO_FATAL_FAILURE(restartStop());
        QThread::msleep(reconnectPauseMs);
        const QJsonObject answer = control->request(startWith(refused, QString(), true));
        EXPECT_EQ(answer.value(u"ok"), false);
        EXPECT_EQ(answer.value(u"error").toObject().value(u"code"), 2);
        const std::optional<QJsonObject> held = watcher->event(20000);
        ASSERT_TRUE(held);
        EXPECT_EQ(held->value(u"status"), 2);
        EXPECT_EQ(held->value(u"reason"),
                  u"Сеть закрыта: подключение перезапускалось и не запустилось снова. В настройке "
                  u"посторонний вход «socks». Чтобы открыть сеть без подключения, выключи его."_s);
        EXPECT_EQ(corePid(), 0);
        // Held a while longer: the failure is no way out.
        QThread::msleep(reconnectPauseMs);
        heldThroughout("after the failed start");
        ASSERT_EQ(control->request(way.givesBack()).value(u"ok"), true);
        ASSERT_EQ(watcher->statusUntil(1), 1);
        ASSERT_NO_FATAL_FAILURE(givenBack());
        EXPECT_FALSE(status().contains(u"reason"));
    }
}

// A restart's stop is never a way to keep the machine closed for longer
// than keep-on allows: with no start after it (the application gone), a
// tunnel not kept on gives the network back, and a kept-on one comes back
// up by itself.
TEST_F(RestartHold, NoStartAfterARestartsStopEndsTheHold) {
    ASSERT_NO_FATAL_FAILURE(bringUp(false));
    ASSERT_NO_FATAL_FAILURE(restartStop());
    EXPECT_EQ(streams.leaks(), QString());
    ASSERT_TRUE(quelt::test::waitFor([&] { return !tableStands(); }, 90000))
        << "the hold never ended";
    ASSERT_NO_FATAL_FAILURE(givenBack());
    EXPECT_EQ(status().value(u"status"), 1);

    ASSERT_NO_FATAL_FAILURE(bringUp(true));
    ASSERT_NO_FATAL_FAILURE(restartStop());
    ASSERT_EQ(watcher->statusUntil(3, 90000), 3) << "the kept-on tunnel did not come back";
    heldThroughout("the kept-on tunnel brought back");
}

}  // namespace
}  // namespace vesk::tunnel::servicetest
