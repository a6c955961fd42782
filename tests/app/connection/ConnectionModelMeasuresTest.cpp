// The entrances' measures: pings from the core's answers, the core's watch
// while connected, and the probe sweep while not.
#include "ConnectionModelFixture.h"

TEST_F(ConnectionModelTest, PingsFromTheCore) {
    struct Case {
        EntranceHealth health;
        EntrancePing ping;
    };
    const std::vector<Case> cases = {
        {{true, 41, 30, 5, 0, {}}, EntrancePing::ms(30)},
        {{true, 41, 0, 5, 0, {}}, EntrancePing::ms(41)},
        {{true, 0, 0, 0, 0, {}}, EntrancePing::ms(1)},
        {{true, 1, 0, 0, 0, {}}, EntrancePing::ms(1)},
        {{true, 2, 0, 0, 0, {}}, EntrancePing::ms(2)},
        {{true, 9, -4, 0, 0, {}}, EntrancePing::ms(9)},
        {{false, 50, 50, 0, 0, {}}, EntrancePing::measuring()},
        {{false, 50, 50, 3, 3, {}}, EntrancePing::silent()},
    };
    for (const auto& c : cases) EXPECT_EQ(EntranceMeter::pingFor(c.health), c.ping);

    make();
    addSetup();
    makeReady();
    bringUp();
    model->take(CoreObservation{
        {{u"de-1"_s, {true, 12, 0, 1, 0, 0.5}}, {u"zz-9"_s, {true, 3, 0, 1, 0, {}}}},
        {{u"games"_s, u"gm-1"_s}}});
    model->take(CoreObservation{{{u"fi-1"_s, {false, 0, 0, 2, 2, {}}}}, {}});
    // The second answer replaces health and picks; de-1 keeps its ping.
    EXPECT_EQ(model->meter()->pings(),
              (QMap<QString, EntrancePing>{{u"de-1"_s, EntrancePing::ms(12)},
                                           {u"fi-1"_s, EntrancePing::silent()}}));
    EXPECT_TRUE(model->meter()->balancerPicks().isEmpty());
    EXPECT_EQ(model->gamesVia(), std::nullopt);
}

TEST_F(ConnectionModelTest, CoreWatchPollsAfterThreeSecondsThenEveryTwenty) {
    make();
    addSetup();
    makeReady();
    bringUp();
    session().answers.insert(CoreObservation::request(),
                             R"({"observatory":{"de-1":{"alive":true,"rtt":25,"loss":0.1}},
                                 "balancers":{"games":""}})");
    const auto polls = [&] {
        return preferences->journal().count(u"message {\"ask\":\"observatory\"}"_s);
    };
    time->advance(2.9);
    EXPECT_EQ(polls(), 0);
    time->advance(0.1);
    EXPECT_EQ(polls(), 1);
    EXPECT_EQ(model->meter()->pings().value(u"de-1"_s), EntrancePing::ms(25));
    EXPECT_EQ(model->loss(model->setup()->entrances().first()), 0.1);
    // An empty pick: the route's fallback, which is no entrance.
    EXPECT_EQ(model->gamesVia(), std::nullopt);
    time->advance(20);
    EXPECT_EQ(polls(), 2);
    session().setStatus(1);  // off: the watch ends, measurements go
    EXPECT_TRUE(model->meter()->health().isEmpty());
    EXPECT_TRUE(model->meter()->pings().isEmpty());
    time->advance(60);
    EXPECT_EQ(polls(), 2);
}

TEST_F(ConnectionModelTest, SweepProbesInTurnAndStopsOnConnect) {
    make();
    addSetup();
    pings = {{u"de.test"_s, 31}, {u"fi.test"_s, std::nullopt}, {u"gm.test"_s, 9}};
    model->measurePings(false);
    EXPECT_TRUE(model->meter()->isMeasuring());
    EXPECT_EQ(model->meter()->pings().value(u"de-1"_s), EntrancePing::measuring());
    // Three probes of 0.1 s, each followed by a 0.45 s breath; the step goes a
    // hair past the last one, whose deadline was summed in another order.
    time->advance(3 * (0.1 + 0.45) + 0.001);
    EXPECT_FALSE(model->meter()->isMeasuring());
    EXPECT_EQ(pinged, (QStringList{u"de.test"_s, u"fi.test"_s, u"gm.test"_s}));
    EXPECT_EQ(model->meter()->pings(),
              (QMap<QString, EntrancePing>{{u"de-1"_s, EntrancePing::ms(31)},
                                           {u"fi-1"_s, EntrancePing::silent()},
                                           {u"gm-1"_s, EntrancePing::ms(9)}}));
    // Throttled for 20 s unless forced.
    model->measurePings(false);
    EXPECT_FALSE(model->meter()->isMeasuring());
    time->advance(18.4);  // 20 s after the first sweep began
    model->measurePings(false);
    EXPECT_TRUE(model->meter()->isMeasuring());
    // A connect during the sweep ends it before the next entrance.
    model->connect();
    time->advance(5);
    EXPECT_FALSE(model->meter()->isMeasuring());
    EXPECT_EQ(pinged.size(), 4);
}
