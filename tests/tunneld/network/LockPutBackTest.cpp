// The lock's rules and routes put back in one step make what `ip` makes of
// the same records: a set put back where `ip` wrote it adds nothing and
// answers that it stood; one put back after deletions, or after someone put
// something else in the lock's place (a next hop moved, a default
// replaced, a rule of one of the lock's priorities with other selectors),
// answers that it did not, and is again what `ip` wrote; a request the
// kernel refuses fails the step.
#include "TestSupport.h"

#include "network/LockPutBack.h"
#include "network/PolicyRoutes.h"
#include "network/RoutingMessages.h"

#include <QFile>
#include <QProcess>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace vesk::tunnel {
namespace {

using namespace Qt::StringLiterals;
using Answer = LockPutBack::Answer;

const RoutePlan plan{u"xray0"_s, 500, 400, 1500};
const Exceptions exceptions{990, {u"192.168.1.0/24"_s}, {u"fd00:1::/64"_s}};

// Every record the lock and the tunnel's routes are written with has its
// request; a next hop over a device that does not exist has none.
TEST(LockPutBack, EveryRecordOfTheLockHasItsRequest) {
    QList<RoutingRecord> records = PolicyRoutes::lock(plan, exceptions, true);
    for (const RoutingRecord& record : PolicyRoutes::open(plan, true))
        if (!std::holds_alternative<NextHopRecord>(record.what)) records.append(record);
    for (const RoutingRecord& record : records)
        EXPECT_TRUE(RoutingMessages::request(record))
            << PolicyRoutes::ipArguments(record).join(u' ').toStdString();
    EXPECT_FALSE(RoutingMessages::request(
        {NextHopRecord{IpFamily::four, 500, u"vesk-no-such-device"_s}, true}));
}

class LockPutBackInANamespace : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root: the rules are made in a namespace";
        ip_ = PolicyRoutes::ipProgram();
        if (ip_.isEmpty()) GTEST_SKIP() << "no ip program (iproute2)";
        ns_ = u"vesk-pb%1"_s.arg(::getpid());
        if (!run({u"netns"_s, u"add"_s, ns_})) GTEST_SKIP() << "cannot make a network namespace";
        made_ = true;
    }
    void TearDown() override {
        if (made_) run({u"netns"_s, u"del"_s, ns_});
    }

    bool run(const QStringList& arguments, QByteArray* output = nullptr) const {
        QProcess process;
        process.start(ip_, arguments);
        if (!process.waitForFinished(20000)) return false;
        if (output) *output = process.readAllStandardOutput();
        return process.exitCode() == 0;
    }
    PolicyRoutes::Runner inside() const {
        return [this](const QStringList& arguments) {
            return run(QStringList{u"-n"_s, ns_} + arguments);
        };
    }
    // The tunnel's device (one end of a veth pair here: it needs no holder
    // to carry next hops) and a LAN's, each up with its peer.
    void addDevices() {
        for (const QString& name : {plan.tunName, u"lan0"_s}) {
            ASSERT_TRUE(inside()({u"link"_s, u"add"_s, name, u"type"_s, u"veth"_s, u"peer"_s,
                                  u"name"_s, name + u"p"_s}));
            for (const QString& end : {name, name + u"p"_s})
                ASSERT_TRUE(inside()({u"link"_s, u"set"_s, end, u"up"_s}));
        }
    }
    // The rules, the tables' routes and the next hops, as `ip` shows them,
    // in order: rules of one priority stand in the order they were added,
    // which the lookup of disjoint rules does not depend on.
    QList<QByteArray> shown() const {
        QList<QByteArray> all;
        for (const QString& family : {u"-4"_s, u"-6"_s}) {
            for (const QStringList& what :
                 {QStringList{u"rule"_s, u"show"_s},
                  QStringList{u"route"_s, u"show"_s, u"table"_s, u"500"_s},
                  QStringList{u"route"_s, u"show"_s, u"table"_s, u"501"_s},
                  QStringList{u"nexthop"_s, u"show"_s}}) {
                QByteArray out;
                run(QStringList{u"-n"_s, ns_, family} + what, &out);
                for (const QByteArray& line : out.split('\n'))
                    if (!line.isEmpty()) all.append(family.toLatin1() + ' ' + line);
            }
        }
        std::ranges::sort(all);
        return all;
    }
    // The step made from a thread in the namespace: its socket is there.
    Answer putBack(const QList<RoutingRecord>& records) const {
        Answer answer = Answer::failed;
        std::thread([&] {
            const int space =
                ::open(QFile::encodeName(u"/run/netns/"_s + ns_).constData(), O_RDONLY | O_CLOEXEC);
            if (space >= 0 && ::setns(space, CLONE_NEWNET) == 0)
                answer = LockPutBack::putBack(plan, records, true);
            if (space >= 0) ::close(space);
        }).join();
        return answer;
    }

    QString ip_;
    QString ns_;
    bool made_ = false;
};

TEST_F(LockPutBackInANamespace, AddsWhatWasTakenAwayAndNothingThatStands) {
    ASSERT_TRUE(PolicyRoutes::applyLock(plan, exceptions, true, inside()));
    const QList<QByteArray> written = shown();
    ASSERT_TRUE(written.contains("-4 404:\tfrom all lookup 500"));
    ASSERT_TRUE(written.contains("-4 unreachable default metric 4294967295 "));
    const QList<RoutingRecord> lock = PolicyRoutes::lock(plan, exceptions, true);

    // Everything stands: nothing is added twice.
    EXPECT_EQ(putBack(lock), Answer::standing);
    EXPECT_EQ(shown(), written);

    // Some rules and a table's end taken away, one of a priority's two
    // rules among them: back as `ip` wrote them.
    for (const QString& line :
         {u"-4 rule del priority 404"_s, u"-6 rule del priority 407"_s,
          u"-4 rule del priority 402 ipproto udp dport 53"_s, u"-4 rule del priority 406"_s,
          u"-4 rule del priority 403 to 192.168.1.0/24"_s,
          u"-4 route del unreachable default metric 4294967295 table 501"_s,
          u"-6 route del unreachable default metric 4294967295 table 500"_s})
        ASSERT_TRUE(inside()(line.split(u' '))) << line.toStdString();
    ASSERT_NE(shown(), written);
    EXPECT_EQ(putBack(lock), Answer::putBack);
    EXPECT_EQ(shown(), written);
    EXPECT_EQ(putBack(lock), Answer::standing);
    EXPECT_TRUE(PolicyRoutes::stands(plan, true, [this](const QStringList& arguments) {
        QByteArray out;
        return run(QStringList{u"-n"_s, ns_} + arguments, &out) ? std::optional(out) : std::nullopt;
    }));
}

// The kernel's "exists" is no answer to whether what the lock wants stands:
// whatever someone puts in its place, equal in the kernel's key but not in
// what it does, is found, answered as not standing, and made what the lock
// wants again.
TEST_F(LockPutBackInANamespace, WhatStandsInTheLocksPlaceIsReplaced) {
    ASSERT_NO_FATAL_FAILURE(addDevices());
    ASSERT_TRUE(PolicyRoutes::applyLock(plan, exceptions, true, inside()));
    ASSERT_TRUE(PolicyRoutes::run(PolicyRoutes::open(plan, true), inside()));
    const QList<QByteArray> written = shown();
    ASSERT_TRUE(written.contains("-4 default nhid 500 dev xray0 ")) << written.join('\n').data();
    const QList<RoutingRecord> wanted =
        PolicyRoutes::lock(plan, exceptions, true) + PolicyRoutes::open(plan, true);
    ASSERT_EQ(putBack(wanted), Answer::standing);

    const struct {
        const char* what;
        QStringList change;
    } cases[] = {
        {"the IPv4 next hop moved to the LAN", {u"-4 nexthop replace id 500 dev lan0"_s}},
        {"the IPv6 next hop moved to the LAN", {u"-6 nexthop replace id 501 dev lan0"_s}},
        {"the IPv4 default replaced by the LAN's",
         {u"-4 route replace default dev lan0 table 500"_s}},
        {"the IPv6 default replaced by the LAN's",
         {u"-6 route replace default dev lan0 table 500"_s}},
        {"the unreachable end replaced by a way out",
         {u"-4 route replace default dev lan0 metric 4294967295 table 500"_s}},
        {"a nearer default beside the tunnel's",
         {u"-4 route add default dev lan0 metric 0 table 501"_s}},
        {"another route in the tunnel's table", {u"-4 route add 10.0.0.0/8 dev lan0 table 500"_s}},
        {"a rule of the tunnel's priority looking up the main table",
         {u"-4 rule add priority 404 to 0.0.0.0/1 table main"_s}},
        {"a rule of the core's priority for another account",
         {u"-4 rule add priority 401 uidrange 1000-1000 table main"_s}},
        {"a rule of the names' priority from another interface",
         {u"-6 rule add priority 402 iif lan0 ipproto udp dport 53 table main"_s}},
        {"a lookup at the unreachable end's priority", {u"-4 rule add priority 407 table main"_s}},
        {"a rule of the hold's priority", {u"-6 rule add priority 400 table main"_s}},
        {"an inverted twin of the tunnel's rule",
         {u"-4 rule add not priority 404 to 10.0.0.0/8 table 500"_s}},
        {"several at once",
         {u"-4 nexthop replace id 500 dev lan0"_s, u"-6 route replace default dev lan0 table 500"_s,
          u"-4 rule add priority 403 to 128.0.0.0/1 table main"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& change : c.change)
            ASSERT_TRUE(inside()(change.split(u' '))) << change.toStdString();
        ASSERT_NE(shown(), written);
        EXPECT_EQ(putBack(wanted), Answer::putBack);
        EXPECT_EQ(shown(), written) << QByteArray(shown().join('\n')).constData();
        EXPECT_EQ(putBack(wanted), Answer::standing);
    }
}

TEST_F(LockPutBackInANamespace, ARefusalFailsTheStep) {
    ASSERT_TRUE(PolicyRoutes::applyLock(plan, exceptions, true, inside()));
    // A default by a next hop that does not exist.
    QList<RoutingRecord> lock = PolicyRoutes::lock(plan, exceptions, true);
    lock.append({RouteRecord{IpFamily::four, 500, 777, std::nullopt}, false});
    EXPECT_EQ(putBack(lock), Answer::failed);
    EXPECT_TRUE(shown().contains("-4 404:\tfrom all lookup 500"));
}

}  // namespace
}  // namespace vesk::tunnel
