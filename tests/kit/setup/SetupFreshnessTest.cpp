/*
 * Feeds SetupFreshness hand-picked moments and setup names and checks when it lets a fetch or a
 * reconnect go ahead. Two pieces of its state carry most checks: the time of the last granted
 * fetch, and a pending reconnect that fetched() or compare() raises and shouldReconnect() or
 * connected() clears. A pending reconnect also blocks fetching, so the order of calls inside a
 * test matters.
 */
#include "setup/SetupFreshness.h"

#include "TestSupport.h"

#include <QTimeZone>

using namespace quelt;
using namespace Qt::StringLiterals;

namespace {

const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

// Going through milliseconds keeps fractions of a second, which lets 599.999 fall just short of
// the 600 s pause. Negative values give moments before t0.
QDateTime at(double seconds) {
    return t0.addMSecs(qint64(seconds * 1000));
}

}  // namespace

TEST(SetupFreshness, DigestIsLowerCaseSha256OfUtf8) {
    EXPECT_EQ(SetupFreshness::digest(u""),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(SetupFreshness::digest(u"abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Text outside ASCII pins the encoding: hashing the UTF-16 units instead of UTF-8 bytes would
    // give another digest.
    EXPECT_EQ(SetupFreshness::digest(QString::fromUtf8("привет")),
              "e58f1e8c55fa105bdd3f40e5037eb0b039b5998d52c05e6cd98878dd2da5cab2");
    EXPECT_NE(SetupFreshness::digest(u"abc"),
              u"BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"_s);
}

TEST(SetupFreshness, FetchesAtMostOncePerPause) {
    SetupFreshness f;
    EXPECT_TRUE(f.shouldFetch(true, true, at(0)));
    EXPECT_EQ(f.triedAt(), at(0));
    for (double s : {0.0, 1.0, 300.0, 599.999}) EXPECT_FALSE(f.shouldFetch(true, true, at(s))) << s;
    EXPECT_EQ(f.triedAt(), at(0)) << "a refusal records nothing";
    EXPECT_TRUE(f.shouldFetch(true, true, at(600))) << "exactly the pause is enough";
    EXPECT_EQ(f.triedAt(), at(600));
    // The grant at 600 restarted the pause, so 1199 is only 599 s into it and 1200 is the first
    // moment allowed.
    EXPECT_FALSE(f.shouldFetch(true, true, at(1199)));
    EXPECT_TRUE(f.shouldFetch(true, true, at(1200)));
}

TEST(SetupFreshness, FetchesOnlyWhenOnAndStale) {
    SetupFreshness f;
    EXPECT_FALSE(f.shouldFetch(false, true, at(0)));
    EXPECT_FALSE(f.shouldFetch(true, false, at(0)));
    EXPECT_FALSE(f.shouldFetch(false, false, at(0)));
    // The refusals left no time behind. Had at(0) been recorded, the fetch one second later would
    // fall inside the pause.
    EXPECT_EQ(f.triedAt(), std::nullopt);
    EXPECT_TRUE(f.shouldFetch(true, true, at(1)));
}

TEST(SetupFreshness, NoFetchWhileAReconnectIsPending) {
    SetupFreshness f;
    f.fetched(true);
    EXPECT_TRUE(f.pending());
    EXPECT_FALSE(f.shouldFetch(true, true, at(0)));
    EXPECT_EQ(f.triedAt(), std::nullopt);
    f.connected();
    EXPECT_FALSE(f.pending());
    EXPECT_TRUE(f.shouldFetch(true, true, at(0)));
}

// A clock set back must not hold the next fetch off until it catches up.
TEST(SetupFreshness, ClockSetBackEndsThePause) {
    SetupFreshness f;
    EXPECT_TRUE(f.shouldFetch(true, true, at(0)));
    // The elapsed time here is minus three days, which is less than 600 s, so a bare "has the
    // pause passed" comparison would refuse.
    EXPECT_TRUE(f.shouldFetch(true, true, at(-86400 * 3)));
    EXPECT_EQ(f.triedAt(), at(-86400 * 3));
    // The pause now runs from the earlier moment, and only 10 s of it have gone by.
    EXPECT_FALSE(f.shouldFetch(true, true, at(-86400 * 3 + 10)));
}

TEST(SetupFreshness, OneReconnectPerStoredSetup) {
    SetupFreshness f;
    // A missing digest on either side is not a difference, and neither are equal ones.
    f.compare(std::nullopt, u"b"_s);
    f.compare(u"a"_s, std::nullopt);
    f.compare(u"a"_s, u"a"_s);
    EXPECT_FALSE(f.pending());
    EXPECT_EQ(f.forcedFor(), std::nullopt);

    f.compare(u"a"_s, u"b"_s);
    EXPECT_TRUE(f.pending());
    EXPECT_EQ(f.forcedFor(), u"b"_s);
    // A granted reconnect uses up the pending mark, but forcedFor() stays at "b", which is what
    // silences the same comparison below.
    EXPECT_TRUE(f.shouldReconnect(true, false));
    EXPECT_FALSE(f.pending());

    f.compare(u"a"_s, u"b"_s);
    EXPECT_FALSE(f.pending()) << "the same difference asks only once";
    f.compare(u"a"_s, u"c"_s);
    EXPECT_TRUE(f.pending()) << "a newer stored setup asks again";
}

TEST(SetupFreshness, ReconnectWaitsForAnIdleTunnel) {
    // A busy tunnel postpones the reconnect and keeps it pending; with the switch off it is
    // dropped, busy or not.
    const struct {
        bool on, busy, answer, pendingAfter;
    } cases[] = {
        {true, true, false, true},
        {false, true, false, false},
        {false, false, false, false},
        {true, false, true, false},
    };
    for (const auto& c : cases) {
        SetupFreshness f;
        EXPECT_FALSE(f.shouldReconnect(c.on, c.busy)) << "nothing pending";
        f.fetched(true);
        EXPECT_EQ(f.shouldReconnect(c.on, c.busy), c.answer) << c.on << c.busy;
        EXPECT_EQ(f.pending(), c.pendingAfter) << c.on << c.busy;
    }
}

TEST(SetupFreshness, UnchangedFetchKeepsAPendingReconnect) {
    SetupFreshness f;
    f.compare(u"a"_s, u"b"_s);
    f.fetched(false);
    EXPECT_TRUE(f.pending());
    SetupFreshness fresh;
    fresh.fetched(false);
    // Comparing whole values shows that an unchanged fetch leaves no trace in any compared field,
    // not just in pending().
    EXPECT_EQ(fresh, SetupFreshness{});
}
