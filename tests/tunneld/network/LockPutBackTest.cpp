// The lock's rules and routes put back in one step make what `ip` makes of
// the same commands: a set put back where `ip` wrote it adds nothing, one
// put back after deletions is again what `ip` wrote, and a command the
// kernel refuses for another reason than that it stands fails the step.
#include "TestSupport.h"

#include "network/LockPutBack.h"
#include "network/PolicyRoutes.h"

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

const RoutePlan plan{u"xray0"_s, 500, 400, 1500};
const Exceptions exceptions{990, {u"192.168.1.0/24"_s}, {u"fd00:1::/64"_s}};

QList<PolicyRoutes::Command> lockOf(const QList<PolicyRoutes::Command>& commands) {
    QList<PolicyRoutes::Command> out;
    for (const PolicyRoutes::Command& command : commands) out.append({command.arguments, false});
    return out;
}

// Every command the lock and the tunnel's routes are written with has its
// request; others have none.
TEST(LockPutBack, EveryCommandOfTheLockHasItsRequest) {
    QList<PolicyRoutes::Command> commands = PolicyRoutes::lock(plan, exceptions, true);
    for (const PolicyRoutes::Command& command : PolicyRoutes::open(plan, true))
        if (command.arguments.value(1) != u"nexthop") commands.append(command);
    for (const PolicyRoutes::Command& command : commands)
        EXPECT_TRUE(LockPutBack::request(command.arguments, 1))
            << command.arguments.join(u' ').toStdString();
    for (const QStringList& other :
         {QStringList{u"-4"_s, u"rule"_s, u"del"_s, u"priority"_s, u"400"_s},
          QStringList{u"-4"_s, u"route"_s, u"flush"_s, u"table"_s, u"500"_s},
          QStringList{u"-4"_s, u"rule"_s, u"add"_s, u"priority"_s, u"401"_s, u"fwmark"_s, u"1"_s,
                      u"table"_s, u"main"_s},
          QStringList{u"-4"_s, u"rule"_s, u"add"_s, u"table"_s, u"main"_s},
          QStringList{u"-4"_s, u"rule"_s, u"add"_s, u"priority"_s, u"401"_s, u"to"_s, u"fd00::/8"_s,
                      u"table"_s, u"main"_s},
          QStringList{u"-4"_s, u"route"_s, u"replace"_s, u"10.0.0.0/8"_s, u"table"_s, u"500"_s},
          QStringList{u"link"_s, u"set"_s, u"dev"_s, u"xray0"_s, u"up"_s}})
        EXPECT_FALSE(LockPutBack::request(other, 1)) << other.join(u' ').toStdString();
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
    // The rules and the tables' routes, as `ip` shows them, in order: rules
    // of one priority stand in the order they were added, which the lookup
    // of disjoint rules does not depend on.
    QList<QByteArray> shown() const {
        QList<QByteArray> all;
        for (const QString& family : {u"-4"_s, u"-6"_s}) {
            for (const QStringList& what :
                 {QStringList{u"rule"_s, u"show"_s},
                  QStringList{u"route"_s, u"show"_s, u"table"_s, u"500"_s},
                  QStringList{u"route"_s, u"show"_s, u"table"_s, u"501"_s}}) {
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
    bool putBack(const QList<PolicyRoutes::Command>& commands) const {
        bool stands = false;
        std::thread([&] {
            const int space =
                ::open(QFile::encodeName(u"/run/netns/"_s + ns_).constData(), O_RDONLY | O_CLOEXEC);
            if (space >= 0 && ::setns(space, CLONE_NEWNET) == 0)
                stands = LockPutBack::putBack(commands);
            if (space >= 0) ::close(space);
        }).join();
        return stands;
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
    const QList<PolicyRoutes::Command> lock = lockOf(PolicyRoutes::lock(plan, exceptions, true));

    // Everything stands: nothing is added twice.
    EXPECT_TRUE(putBack(lock));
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
    EXPECT_TRUE(putBack(lock));
    EXPECT_EQ(shown(), written);
    EXPECT_TRUE(PolicyRoutes::holds(plan, true, [this](const QStringList& arguments) {
        QByteArray out;
        return run(QStringList{u"-n"_s, ns_} + arguments, &out) ? std::optional(out) : std::nullopt;
    }));
}

TEST_F(LockPutBackInANamespace, ARefusalForAnotherReasonFailsTheStep) {
    ASSERT_TRUE(PolicyRoutes::applyLock(plan, exceptions, true, inside()));
    // A default by a next hop that does not exist.
    QList<PolicyRoutes::Command> lock = lockOf(PolicyRoutes::lock(plan, exceptions, true));
    lock.append({{u"-4"_s, u"route"_s, u"replace"_s, u"default"_s, u"nhid"_s, u"777"_s, u"table"_s,
                  u"500"_s},
                 false});
    EXPECT_FALSE(putBack(lock));
    // A command of no request fails it before anything is asked.
    EXPECT_FALSE(putBack({{{u"-4"_s, u"rule"_s, u"del"_s, u"priority"_s, u"404"_s}, false}}));
    EXPECT_TRUE(shown().contains("-4 404:\tfrom all lookup 500"));
}

}  // namespace
}  // namespace vesk::tunnel
