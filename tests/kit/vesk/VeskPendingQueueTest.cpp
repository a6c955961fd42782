/*
 * Tests a queue that holds one JSON body per key together with the time it was kept. The cases
 * follow an entry through its life: it is kept or replaced, listed when due, stamped with its age,
 * dropped once the same body is acknowledged, and saved and read back. Times are seconds in memory
 * but whole milliseconds in the saved form and in the age stamp, so rounding is part of what is
 * checked.
 */
#include "vesk/VeskPendingQueue.h"

#include "TestSupport.h"

#include <limits>

using namespace quelt;
using namespace Qt::StringLiterals;

namespace {

// A fixed time in seconds, passed in by hand, so that the age limits can be hit exactly without a
// real clock.
constexpr double now = 1'800'000'000.0;

VeskJSON body(int n) {
    return VeskJSON::object({{u"v"_s, n}});
}

// Keeps the order of the list, so one comparison checks both which entries survive and how they
// are sorted.
QStringList keys(const QList<std::pair<QString, VeskPendingQueue::Entry>>& due) {
    QStringList out;
    for (const auto& [key, entry] : due) out.append(key);
    return out;
}

}  // namespace

TEST(VeskPendingQueue, KeepReplacesAndDropNeedsTheSameBody) {
    VeskPendingQueue queue{{}, 60};
    queue.keep(u"k"_s, body(1), now - 5);
    queue.keep(u"k"_s, body(2), now - 1);
    ASSERT_EQ(queue.entries.size(), 1);
    EXPECT_EQ(queue.entries[u"k"_s], (VeskPendingQueue::Entry{body(2), now - 1}));

    // Body 2 has replaced body 1 by now, so a late answer for body 1 must leave the newer one
    // waiting.
    queue.drop(u"k"_s, body(1));  // an older acknowledgement
    EXPECT_EQ(queue.entries.size(), 1);
    queue.drop(u"k"_s, VeskJSON::object({{u"v"_s, "2"}}));  // digits as text are not the number
    EXPECT_EQ(queue.entries.size(), 1);
    queue.drop(u"other"_s, body(2));
    EXPECT_EQ(queue.entries.size(), 1);
    queue.drop(u"k"_s, VeskJSON::fromData(R"({"v":2})").value());
    EXPECT_TRUE(queue.entries.isEmpty());

    queue.keep(u"m"_s, VeskJSON::object({{u"a"_s, 1}, {u"b"_s, 2}}), now);
    queue.drop(u"m"_s, VeskJSON::object({{u"b"_s, 2}, {u"a"_s, 1}}));  // keys in any order
    EXPECT_TRUE(queue.entries.isEmpty());
}

TEST(VeskPendingQueue, DuePrunesTheStaleAndSortsTheRest) {
    VeskPendingQueue queue{{}, 60};
    queue.keep(u"a"_s, body(1), now - 10);
    queue.keep(u"b"_s, body(2), now - 5);
    queue.keep(u"c"_s, body(3), now - 20);
    queue.keep(u"edge"_s, body(4), now - 60);
    // With 60 seconds of freshness an age of exactly 60 stays and 60.001 goes. The rest come
    // oldest first, ages 60, 20, 10, 5 and -5, so a time in the future is kept and sorts last.
    queue.keep(u"stale"_s, body(5), now - 60.001);
    queue.keep(u"future"_s, body(6), now + 5);
    queue.keep(u"nan"_s, body(7), std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(keys(queue.due(now)), (QStringList{u"edge"_s, u"c"_s, u"a"_s, u"b"_s, u"future"_s}));
    EXPECT_FALSE(queue.entries.contains(u"stale"_s));  // the queue itself is pruned
    EXPECT_FALSE(queue.entries.contains(u"nan"_s));
    EXPECT_EQ(queue.entries.size(), 5);
}

TEST(VeskPendingQueue, AgedStampsObjectsOnly) {
    EXPECT_EQ(VeskPendingQueue::aged(body(1), now - 1.5, now)["age"].num(), 1500.0);
    EXPECT_EQ(VeskPendingQueue::aged(body(1), 10.0, 10.0019)["age"].num(), 1.0);  // truncated
    // A time after now would give a negative age; it is held at 0.
    EXPECT_EQ(VeskPendingQueue::aged(body(1), now + 1e9, now)["age"].num(), 0.0);
    EXPECT_EQ(VeskPendingQueue::aged(VeskJSON::object({{u"age"_s, 7}}), now - 2, now)["age"].num(),
              2000.0);
    EXPECT_EQ(VeskPendingQueue::aged(VeskJSON("text"), now - 2, now), VeskJSON("text"));
    // The stamp goes on a copy. If the stored body gained an age, it would no longer equal the
    // body that drop compares it with.
    const VeskJSON original = body(1);
    (void)VeskPendingQueue::aged(original, now - 2, now);
    EXPECT_FALSE(original["age"].has_value());
}

TEST(VeskPendingQueue, JsonRoundTripIsExact) {
    VeskPendingQueue queue{{}, 60};
    // Saving rounds to the nearest millisecond, unlike the age stamp, which truncates: .1234 s
    // becomes 123 ms and .0005 s becomes 1 ms.
    queue.keep(u"a"_s, VeskJSON::object({{u"x"_s, "é"}, {u"n"_s, 2.5}}), 1'700'000'000.1234);
    queue.keep(u"b"_s, VeskJSON::object({}), 1'700'000'000.0005);
    queue.keep(u"number"_s, 42, now);
    const QByteArray bytes = queue.json().data();
    // Comparing bytes works because members are written in key order: "n" comes before "x"
    // although "x" was given first.
    EXPECT_EQ(bytes,
              R"({"a":{"at":1700000000123,"body":{"n":2.5,"x":"é"}},)"
              R"("b":{"at":1700000000001,"body":{}},"number":{"at":1800000000000,"body":42}})");
    const VeskPendingQueue back = VeskPendingQueue::fromJson(VeskJSON::fromData(bytes).value(), 60);
    EXPECT_EQ(back.freshFor, 60);
    EXPECT_EQ(back.entries.keys(),
              (QStringList{u"a"_s, u"b"_s}));  // a body that is no object stays behind
    EXPECT_EQ(back.entries[u"a"_s].at, 1'700'000'000.123);
    VeskPendingQueue withoutNumber = queue;
    withoutNumber.entries.remove(u"number"_s);
    EXPECT_EQ(back.json().data(), withoutNumber.json().data());
}

TEST(VeskPendingQueue, FromJsonSkipsUnreadableMembers) {
    // Only "text" survives: its time is digits in quotes, read as 1500 ms or 1.5 s. A boolean or a
    // word is no time, and a list is no body.
    const VeskJSON stored = VeskJSON::fromData(R"({
        "text":{"body":{"a":1},"at":"1500"},
        "noAt":{"body":{"a":1}},
        "boolAt":{"body":{"a":1},"at":true},
        "wordAt":{"body":{"a":1},"at":"soon"},
        "empty":{},
        "listBody":{"body":[1],"at":1},
        "scalar":5})")
                                .value();
    const VeskPendingQueue queue = VeskPendingQueue::fromJson(stored, 30);
    EXPECT_EQ(queue.entries.keys(), QStringList{u"text"_s});
    EXPECT_EQ(queue.entries[u"text"_s].at, 1.5);
    EXPECT_TRUE(VeskPendingQueue::fromJson(VeskJSON::array({}), 30).entries.isEmpty());
    EXPECT_EQ(VeskPendingQueue::fromJson(VeskJSON(), 30).freshFor, 30);
}
