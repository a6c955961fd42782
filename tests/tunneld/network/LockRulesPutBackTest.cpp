// Rules of the tunnel's lock someone deletes (systemd-networkd deletes
// foreign rules when it starts; an administrator by hand) are back, as the
// kernel tells of the deletion, and only they: the rules that stand are
// never away, so the core's own connection to its server is never cut
// meanwhile, not even by a burst of deletions. How fast they are back is
// measured by bench/LockPutBackBench.cpp.
#include "support/ServiceInNamespace.h"

#include <QThread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <tuple>
#include <utility>

namespace vesk::tunnel::kept {
namespace {

using namespace Qt::StringLiterals;
using fixture::ServiceClient;
using quelt::Descriptor;

// The core's own traffic as it runs while the test deletes rules: the
// account's datagrams to the host beyond the LAN, IPv4 and IPv6, one each
// every two milliseconds until the test says stop. A send the routes
// refuse (an unreachable rule in its way) fails at once.
class CoreTraffic {
public:
    CoreTraffic(const Descriptor& space, uid_t uid, gid_t gid) {
        int stop[2];
        int report[2];
        if (::pipe2(stop, O_CLOEXEC) != 0) return;
        if (::pipe2(report, O_CLOEXEC) != 0) {
            ::close(stop[0]);
            ::close(stop[1]);
            return;
        }
        child_ = ::fork();
        if (child_ == 0) {
            ::close(stop[1]);
            ::close(report[0]);
            if (::setns(space.get(), CLONE_NEWNET) != 0 || ::setgroups(0, nullptr) != 0 ||
                ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0)
                ::_exit(2);
            const int four = ::socket(AF_INET, SOCK_DGRAM, 0);
            const int six = ::socket(AF_INET6, SOCK_DGRAM, 0);
            sockaddr_in to4{};
            to4.sin_family = AF_INET;
            to4.sin_port = htons(80);
            ::inet_pton(AF_INET, "198.51.100.77", &to4.sin_addr);
            sockaddr_in6 to6{};
            to6.sin6_family = AF_INET6;
            to6.sin6_port = htons(80);
            ::inet_pton(AF_INET6, "2001:db8:99::77", &to6.sin6_addr);
            long counts[2] = {0, 0};
            for (;;) {
                pollfd told{stop[0], POLLIN, 0};
                if (::poll(&told, 1, 2) != 0) break;
                for (const auto& [fd, to, size] :
                     {std::tuple{four, reinterpret_cast<const sockaddr*>(&to4), sizeof to4},
                      std::tuple{six, reinterpret_cast<const sockaddr*>(&to6), sizeof to6}}) {
                    ++counts[0];
                    if (::sendto(fd, "x", 1, 0, to, socklen_t(size)) != 1) ++counts[1];
                }
            }
            [[maybe_unused]] const ssize_t written = ::write(report[1], counts, sizeof counts);
            ::_exit(0);
        }
        ::close(stop[0]);
        ::close(report[1]);
        stop_ = Descriptor(stop[1]);
        report_ = Descriptor(report[0]);
    }
    ~CoreTraffic() { stop(); }

    // Ends it; the sends made and how many of them failed.
    std::pair<long, long> stop() {
        if (child_ <= 0) return {0, 0};
        stop_ = Descriptor();
        long counts[2] = {0, 0};
        const ssize_t got = ::read(report_.get(), counts, sizeof counts);
        ::waitpid(child_, nullptr, 0);
        child_ = -1;
        return got == ssize_t(sizeof counts) ? std::pair{counts[0], counts[1]} : std::pair{0L, 0L};
    }

private:
    pid_t child_ = -1;
    Descriptor stop_;
    Descriptor report_;
};

using LockRules = fixture::ServiceBesideALanTest;

TEST_F(LockRules, SomeoneDeletesAreBackAndTheCoresConnectionStays) {
    ServiceClient control;
    ServiceClient watcher;
    ASSERT_NO_FATAL_FAILURE(connectTunnel(control, watcher));
    // The rules as they stand, one set a family, the tunnel's table and the
    // stop table.
    const QString table = QString::number(plan.table);
    const QString stopTable = QString::number(PolicyRoutes::stopTable(plan));
    const auto rules = [&] {
        QList<QByteArray> out;
        for (const QString& family : {u"-4"_s, u"-6"_s}) {
            for (const QStringList& what :
                 {QStringList{family, u"rule"_s, u"show"_s},
                  QStringList{family, u"route"_s, u"show"_s, u"table"_s, table},
                  QStringList{family, u"route"_s, u"show"_s, u"table"_s,
                              family == u"-4" ? stopTable : table}}) {
                QByteArray shown;
                inside(what, &shown);
                for (const QByteArray& line : shown.split('\n'))
                    if (!line.trimmed().isEmpty())
                        out.append(family.toLatin1() + ' ' + line.trimmed());
            }
        }
        std::ranges::sort(out);
        return out;
    };
    const QList<QByteArray> standing = rules();
    const auto slot = [this](RuleSlot which) {
        return QString::number(PolicyRoutes::priority(plan, which));
    };
    const QString tunnel = slot(RuleSlot::tunnel);
    const QString last = slot(RuleSlot::unreachable);
    const QString names = slot(RuleSlot::names);
    const QString gateways = slot(RuleSlot::gateways);
    const QString stop = slot(RuleSlot::stop);
    ASSERT_TRUE(std::ranges::any_of(standing, [&](const QByteArray& r) {
        return r.contains(names.toLatin1() + ":\tfrom all ipproto udp dport 53");
    }));
    const struct {
        const char* what;
        QByteArray four;
        QByteArray six;
        bool paced = false;
    } cases[] = {
        {"the tunnel's and the last rule",
         ("rule del priority " + tunnel + "\nrule del priority " + last + "\n").toLatin1(),
         ("rule del priority " + tunnel + "\nrule del priority " + last + "\n").toLatin1()},
        // One of a priority's two rules: the priority still has a rule.
        {"the names' rule for UDP alone",
         ("rule del priority " + names + " ipproto udp dport 53\n").toLatin1(),
         {}},
        // A burst, one after another: a put-back may come between any two.
        {"the gateways' and the stop rule and the tables' unreachable defaults",
         ("rule del priority " + gateways + "\nrule del priority " + stop +
          "\nroute del unreachable default metric 4294967295 table " + stopTable +
          "\nroute del unreachable default metric 4294967295 table " + table + "\n")
             .toLatin1(),
         ("route del unreachable default metric 4294967295 table " + table + "\n").toLatin1(),
         true},
    };
    const Descriptor space = namespaceFile();
    ASSERT_TRUE(space.valid());
    CoreTraffic core(space, coreUid_, coreGid_);
    for (const auto& c : cases) {
        for (int round = 0; round < 5; ++round) {
            SCOPED_TRACE(testing::Message() << c.what << ", round " << round);
            for (const auto& [family, deletions] :
                 {std::pair{u"-4"_s, c.four}, std::pair{u"-6"_s, c.six}}) {
                // A burst's deletions go one at a time, a few tens of
                // milliseconds apart, as a person or a script deletes: the
                // service is told of the first and puts back while the
                // rest are still to come.
                const QList<QByteArray> steps =
                    c.paced ? deletions.split('\n') : QList<QByteArray>{deletions};
                for (const QByteArray& step : steps) {
                    if (step.isEmpty()) continue;
                    if (c.paced) QThread::msleep(30);
                    QProcess deleter;
                    deleter.start(ip_, {u"-n"_s, ns_, family, u"-batch"_s, u"-"_s});
                    deleter.write(step + '\n');
                    deleter.closeWriteChannel();
                    ASSERT_TRUE(deleter.waitForFinished(20000) && deleter.exitCode() == 0)
                        << deleter.readAllStandardError().toStdString();
                }
            }
            ASSERT_TRUE(quelt::test::waitFor([&] { return rules() == standing; }, 20000))
                << QByteArray(rules().join('\n')).toStdString();
            EXPECT_EQ(wayTo(u"1.1.1.1"_s), plan.tunName);
            EXPECT_EQ(wayTo(u"2606:4700:4700::1111"_s), plan.tunName);
        }
    }
    const auto [sent, failed] = core.stop();
    EXPECT_GT(sent, 100);
    EXPECT_EQ(failed, 0) << "of " << sent;
    EXPECT_EQ(control.request({{u"op"_s, u"status"_s}}).value(u"status"), 3);
}

// The tunnel's own routes are part of what must stand: its default deleted
// by hand, its next hop deleted (which takes the default along), or its
// table emptied (its unreachable end too) is put back as the kernel tells
// of it, and the tunnel stays connected, carrying what it carried before.
TEST_F(LockRules, TheTunnelsOwnRoutesDeletedByHandAreBack) {
    ServiceClient control;
    ServiceClient watcher;
    ASSERT_NO_FATAL_FAILURE(connectTunnel(control, watcher));
    const QString table = QString::number(plan.table);
    const QStringList defaultOf{u"route"_s, u"del"_s, u"default"_s, u"table"_s, table};
    const QStringList endOf{u"route"_s,  u"del"_s,        u"unreachable"_s, u"default"_s,
                            u"metric"_s, u"4294967295"_s, u"table"_s,       table};
    const struct {
        const char* what;
        QList<QStringList> deletions;
    } cases[] = {
        {"the IPv4 default", {QStringList{u"-4"_s} + defaultOf}},
        {"the IPv6 default", {QStringList{u"-6"_s} + defaultOf}},
        {"the IPv4 next hop", {{u"nexthop"_s, u"del"_s, u"id"_s, table}}},
        {"the IPv6 next hop", {{u"nexthop"_s, u"del"_s, u"id"_s, QString::number(plan.table + 1)}}},
        {"the table emptied",
         {QStringList{u"-4"_s} + defaultOf, QStringList{u"-4"_s} + endOf,
          QStringList{u"-6"_s} + defaultOf, QStringList{u"-6"_s} + endOf}},
    };
    const auto throughTheTunnel = [&] {
        return wayTo(u"1.1.1.1"_s) == plan.tunName &&
               wayTo(u"2606:4700:4700::1111"_s) == plan.tunName;
    };
    ASSERT_TRUE(throughTheTunnel());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QStringList& deletion : c.deletions)
            ASSERT_TRUE(inside(deletion)) << deletion.join(u' ').toStdString();
        EXPECT_TRUE(quelt::test::waitFor(throughTheTunnel, 20000))
            << shown({u"-4"_s, u"route"_s, u"show"_s, u"table"_s, table}).constData();
        EXPECT_EQ(control.request({{u"op"_s, u"status"_s}}).value(u"status"), 3);
    }
    // The last deletion may be told after the default it took along is
    // back: its unreachable end comes back with the next step.
    for (const QString& family : {u"-4"_s, u"-6"_s})
        EXPECT_TRUE(quelt::test::waitFor(
            [&] {
                return shown({family, u"route"_s, u"show"_s, u"table"_s, table})
                    .contains("unreachable default");
            },
            20000))
            << family.toStdString();
}

// What someone puts in the place of the lock's own is no rule or route of
// the lock's, whatever the kernel's "exists" says: a next hop moved to the
// LAN, the tunnel's default replaced by the LAN's, a rule of one of the
// lock's priorities with other selectors. Each is made what the lock wants
// as the kernel tells of it, and the tunnel stays connected, carrying what
// it carried before.
TEST_F(LockRules, WhatSomeonePutsInTheLocksPlaceIsMadeTheLocksAgain) {
    ServiceClient control;
    ServiceClient watcher;
    ASSERT_NO_FATAL_FAILURE(connectTunnel(control, watcher));
    const QString table = QString::number(plan.table);
    const auto slot = [this](RuleSlot which) {
        return QString::number(PolicyRoutes::priority(plan, which));
    };
    const auto standing = [&] {
        QByteArray out;
        for (const QString& family : {u"-4"_s, u"-6"_s})
            for (const QStringList& what : {QStringList{u"rule"_s, u"show"_s},
                                            QStringList{u"route"_s, u"show"_s, u"table"_s, table},
                                            QStringList{u"nexthop"_s, u"show"_s}})
                out += shown(QStringList{family} + what);
        return out;
    };
    const QByteArray before = standing();
    const struct {
        const char* what;
        QString change;
    } cases[] = {
        {"the IPv4 next hop moved to the LAN",
         u"-4 nexthop replace id "_s + table + u" dev lan0"_s},
        {"the IPv4 default replaced by the LAN's",
         u"-4 route replace default via 192.168.77.1 dev lan0 table "_s + table},
        {"the IPv6 default replaced by the LAN's",
         u"-6 route replace default dev lan0 table "_s + table},
        {"a rule of the tunnel's priority to the main table",
         u"-4 rule add priority "_s + slot(RuleSlot::tunnel) + u" to 1.1.1.0/24 table main"_s},
        {"a rule of the local networks' priority for half the internet",
         u"-6 rule add priority "_s + slot(RuleSlot::outside) + u" to 2000::/3 table main"_s},
    };
    const auto throughTheTunnel = [&] {
        return wayTo(u"1.1.1.1"_s) == plan.tunName &&
               wayTo(u"2606:4700:4700::1111"_s) == plan.tunName;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(inside(c.change.split(u' '))) << c.change.toStdString();
        EXPECT_TRUE(quelt::test::waitFor([&] { return standing() == before; }, 20000))
            << standing().constData();
        EXPECT_TRUE(throughTheTunnel());
        EXPECT_EQ(othersReaching(false), QStringList{});
        EXPECT_EQ(control.request({{u"op"_s, u"status"_s}}).value(u"status"), 3);
    }
}

}  // namespace
}  // namespace vesk::tunnel::kept
