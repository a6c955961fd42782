// The machine's addresses read in the service's own process give the same
// local networks as `ip -j addr show` does, whatever addresses the links
// carry: a peer's, a host's, secondary ones, IPv6 of every scope.
#include "TestSupport.h"

#include "network/LinkAddresses.h"
#include "network/PolicyRoutes.h"

#include <QFile>
#include <QProcess>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <thread>

namespace vesk::tunnel {
namespace {

using namespace Qt::StringLiterals;

// Builds a namespace whose links carry the addresses, takes the listing once from `ip -j` and once
// from LinkAddresses::json(), and puts both through the same onLinkPrefixes, so a difference in
// the prefixes can only come from the listings.
TEST(LinkAddresses, TellTheSameLocalNetworksAsIpDoes) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: the links are made in a namespace";
    const QString ip = PolicyRoutes::ipProgram();
    if (ip.isEmpty()) GTEST_SKIP() << "no ip program (iproute2)";
    // The process id keeps test processes running at the same time from sharing a namespace name.
    const QString ns = u"vesk-la%1"_s.arg(::getpid());
    // False on a timeout as well as on a non-zero exit; output is left untouched on a timeout.
    const auto run = [&](const QStringList& arguments, QByteArray* output = nullptr) {
        QProcess process;
        process.start(ip, arguments);
        if (!process.waitForFinished(10000)) return false;
        if (output) *output = process.readAllStandardOutput();
        return process.exitCode() == 0;
    };
    if (!run({u"netns"_s, u"add"_s, ns})) GTEST_SKIP() << "cannot make a network namespace";
    // Splits at each single space, so a line can hold neither doubled spaces nor an argument
    // containing one.
    const auto inside = [&](const QString& line) {
        return run(QStringList{u"-n"_s, ns} + line.split(u' '));
    };
    // Order matters: a link has to exist before it is set up or given an address. A refused line
    // is reported without stopping the rest.
    for (const QString& line :
         {u"link set lo up"_s, u"link add lan0 type veth peer name lan0peer"_s,
          u"link set lan0 up"_s, u"link add xray0 type veth peer name xray0peer"_s,
          u"link set xray0 up"_s, u"addr add 192.168.77.5/24 dev lan0"_s,
          u"addr add 10.20.0.2/12 dev lan0"_s, u"addr add 172.16.4.4/16 dev lan0"_s,
          u"addr add 192.168.9.1/32 dev lan0"_s,
          u"addr add 100.64.1.1 peer 100.64.9.9/30 dev lan0"_s,
          u"addr add 169.254.7.7/16 dev lan0"_s, u"addr add 203.0.113.5/24 dev lan0"_s,
          u"addr add 10.99.0.1/24 dev lan0 scope host"_s, u"addr add 10.0.0.1/30 dev xray0"_s,
          u"-6 addr add fd77::5/64 dev lan0 nodad"_s,
          u"-6 addr add 2001:db8:77::5/64 dev lan0 nodad"_s,
          u"-6 addr add fe80::77/64 dev lan0 nodad"_s})
        EXPECT_TRUE(inside(line)) << line.toStdString();

    QByteArray byIp;
    ASSERT_TRUE(run({u"-n"_s, ns, u"-j"_s, u"addr"_s, u"show"_s}, &byIp));
    std::optional<QByteArray> here;
    // Read from a thread that entered the namespace: its socket is there.
    std::thread([&] {
        const int space =
            ::open(QFile::encodeName(u"/run/netns/"_s + ns).constData(), O_RDONLY | O_CLOEXEC);
        // setns moves only the calling thread, so the test's own thread stays in its namespace. If
        // open or setns fails, `here` stays empty and the assertion after the join reports it.
        if (space >= 0 && ::setns(space, CLONE_NEWNET) == 0) here = LinkAddresses::json();
        if (space >= 0) ::close(space);
    }).join();
    // Deleted before `here` is asserted, since a failed ASSERT returns at once and would leave the
    // namespace behind.
    run({u"netns"_s, u"del"_s, ns});
    ASSERT_TRUE(here);
    const PolicyRoutes::OnLink expected = PolicyRoutes::onLinkPrefixes(byIp, u"xray0"_s);
    const PolicyRoutes::OnLink found = PolicyRoutes::onLinkPrefixes(*here, u"xray0"_s);
    EXPECT_EQ(found.four, expected.four);
    EXPECT_EQ(found.six, expected.six);
    EXPECT_TRUE(expected.four.contains(u"192.168.77.0/24"_s));
    EXPECT_TRUE(expected.six.contains(u"fd77::/64"_s));
}

// Only the address listing is answered here; every other question goes to
// ip as before.
TEST(LinkAddresses, OtherQuestionsGoToIp) {
    QList<QStringList> asked;
    const LinkAddresses::Reader reader = LinkAddresses::answeringAddresses(
        [&](const QStringList& arguments) -> std::optional<QByteArray> {
            asked.append(arguments);
            return "ip";
        });
    EXPECT_EQ(reader({u"-4"_s, u"rule"_s, u"show"_s}), QByteArray("ip"));
    EXPECT_EQ(asked, (QList<QStringList>{{u"-4"_s, u"rule"_s, u"show"_s}}));
    const std::optional<QByteArray> addresses = reader({u"-j"_s, u"addr"_s, u"show"_s});
    ASSERT_TRUE(addresses);
    EXPECT_TRUE(addresses->startsWith('['));
    EXPECT_EQ(asked.size(), 1);
}

}  // namespace
}  // namespace vesk::tunnel
