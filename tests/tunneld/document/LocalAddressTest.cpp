/*
 * Checks how near a host is to the machine running the service: the machine itself, its local
 * network, or outside. The first tests judge a host by its text alone and pull it out of an
 * address or a URL. The later ones use a Names object, filled by hand or by ofMachine, whose find
 * weighs the text against known names, hosts entries and interface addresses, and tells which of
 * them decided. The last tests read the real machine, one of them inside a network namespace made
 * in a forked child.
 */
#include "TestSupport.h"

#include "document/LocalAddress.h"

#include <QSysInfo>

#include <cstdlib>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vesk::tunnel {
namespace {

using namespace Qt::StringLiterals;
using Reach = LocalAddress::Reach;

TEST(LocalAddress, KnowsThisMachineAndItsNetworksInEveryFormTheCoreReads) {
    const struct {
        QString host;
        Reach reach;
    } cases[] = {
        {u"127.0.0.1"_s, Reach::machine},
        {u"127.1"_s, Reach::machine},  // the system's reader fills the missing parts
        {u"0x7f.1"_s, Reach::machine},
        {u"0X7F000001"_s, Reach::machine},
        {u"2130706433"_s, Reach::machine},
        {u"0177.0.0.1"_s, Reach::machine},
        {u"010.8.8.8"_s, Reach::network},  // octal to the system, ten to others
        {u"0.0.0.0"_s, Reach::machine},    // dialled as loopback
        {u"169.254.169.254"_s, Reach::machine},
        {u"10.1.2.3"_s, Reach::network},
        {u"172.16.0.1"_s, Reach::network},
        {u"172.31.255.255"_s, Reach::network},
        {u"172.32.0.1"_s, Reach::outside},
        {u"192.168.77.1"_s, Reach::network},
        {u"100.64.0.1"_s, Reach::network},
        {u"100.127.255.255"_s, Reach::network},
        {u"100.128.0.1"_s, Reach::outside},
        {u"224.0.0.251"_s, Reach::network},
        {u"255.255.255.255"_s, Reach::network},
        {u"1.1.1.1"_s, Reach::outside},
        {u"104.16.1.2"_s, Reach::outside},
        // The core trims the blanks around an address.
        {u" 127.0.0.1"_s, Reach::machine},
        {u"\t127.0.0.1"_s, Reach::machine},
        {u"127.0.0.1\n"_s, Reach::machine},
        {u"\u00a0127.0.0.1"_s, Reach::machine},
        {u" ::1"_s, Reach::machine},
        {u" [::1] "_s, Reach::machine},
        {u"127.0.0.1."_s, Reach::machine},
        {u"::1"_s, Reach::machine},
        {u"[::1]"_s, Reach::machine},
        {u"::"_s, Reach::machine},
        {u"0:0:0:0:0:0:0:1"_s, Reach::machine},
        {u"fe80::1%eth0"_s, Reach::machine},
        {u"[FE80::1]"_s, Reach::machine},
        {u"fec0::1"_s, Reach::network},
        {u"fd00::53"_s, Reach::network},
        {u"fc12::1"_s, Reach::network},
        {u"ff02::fb"_s, Reach::network},
        {u"::ffff:127.0.0.1"_s, Reach::machine},
        {u"::ffff:7f00:1"_s, Reach::machine},
        {u"::ffff:c0a8:101"_s, Reach::network},
        {u"::ffff:1.1.1.1"_s, Reach::outside},
        {u"2606:4700:4700::1111"_s, Reach::outside},
        // Names the machine's resolvers answer for themselves.
        {u"localhost"_s, Reach::machine},
        {u"LocalHost."_s, Reach::machine},
        {u"LOCALHOST"_s, Reach::machine},
        {u"db.localhost"_s, Reach::machine},
        {u"localhost.localdomain"_s, Reach::machine},
        {u"_localdnsstub"_s, Reach::machine},
        {u"_gateway"_s, Reach::network},
        {u"router"_s, Reach::network},  // no dot: looked up on the local network
        {u"notlocalhost.example"_s, Reach::outside},
        {u"dns.google"_s, Reach::outside},
        {u"dns.google."_s, Reach::outside},
        {u""_s, Reach::outside},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalAddress::reach(c.host), c.reach) << c.host.toStdString();
}

TEST(LocalAddress, FindsTheHostOfAnAddressOrAUrl) {
    EXPECT_EQ(LocalAddress::hostOf(u"127.0.0.1:22"), u"127.0.0.1"_s);
    EXPECT_EQ(LocalAddress::hostOf(u"[::1]:53"), u"::1"_s);
    // The blank has to go before the bracket is looked for, or the colons inside would be read as
    // a port's.
    EXPECT_EQ(LocalAddress::hostOf(u" [::1]:53"), u"::1"_s);
    // Several colons without brackets mean a bare IPv6 address, so the last group is not cut off
    // as a port.
    EXPECT_EQ(LocalAddress::hostOf(u"fd00::1"), u"fd00::1"_s);
    EXPECT_EQ(LocalAddress::hostOf(u"dns.example"), u"dns.example"_s);
    EXPECT_EQ(LocalAddress::hostOf(u":443"), QString());
    EXPECT_EQ(LocalAddress::urlHost(u"https://10.0.0.1/dns-query"), u"10.0.0.1"_s);
    EXPECT_EQ(LocalAddress::urlHost(u"tcp+local://[fe80::1]:53"), u"fe80::1"_s);
    // What stands before the @ is the user, not the host; taking it for the host would hide the
    // loopback address behind it.
    EXPECT_EQ(LocalAddress::urlHost(u"http://user@127.0.0.1:8080/x"), u"127.0.0.1"_s);
    EXPECT_EQ(LocalAddress::urlHost(u"http://%31%32%37.0.0.1/"), u"127.0.0.1"_s);
    EXPECT_EQ(LocalAddress::urlHost(u" udp://127.0.0.1"), u"127.0.0.1"_s);
    // No host at all is nullopt, so a caller can tell it from a host that was read.
    EXPECT_EQ(LocalAddress::urlHost(u"/no/host"), std::nullopt);
    // As the core's URL reader reads a host: percent-decoded, then mapped as
    // an international name is.
    EXPECT_EQ(LocalAddress::urlHost(u"http://%EF%BC%91%EF%BC%92%EF%BC%97.0.0.1/"), u"127.0.0.1"_s);
    // The three escapes are the fullwidth, halfwidth and ideographic full stops, and each maps to
    // a plain dot between the numbers.
    EXPECT_EQ(LocalAddress::urlHost(u"http://10%EF%BC%8E0%EF%BD%A10%E3%80%821/"), u"10.0.0.1"_s);
    // The escape is a soft hyphen, which the mapping drops, and the letters are lowered, leaving
    // localhost.
    EXPECT_EQ(LocalAddress::urlHost(u"http://Local%C2%ADHost/"), u"localhost"_s);
    EXPECT_EQ(LocalAddress::urlHost(u"https://B%C3%BCcher.example/"), u"xn--bcher-kva.example"_s);
    // A bracketed address keeps its case here, so whoever judges it must ignore case.
    EXPECT_EQ(LocalAddress::urlHost(u"http://[FE80::1]/"), u"FE80::1"_s);
    // A blank inside the host makes it unreadable; it is not cut down to "a".
    EXPECT_EQ(LocalAddress::urlHost(u"http://a b/"), std::nullopt);
}

// The hosts entries differ in how their key matches: the prefix before the colon picks the way,
// and no prefix means the exact name. Found.key gives back the entry's key as it was added, prefix
// included, and stays empty when the machine or the text decided.
TEST(LocalAddress, NamesLeadWhereTheMachineOrTheDocumentsResolverAnswers) {
    using Source = LocalAddress::Names::Found::Source;
    LocalAddress::Names names;
    names.addMachine(u"Desk"_s, Reach::machine);
    names.addMachine(u"nas.home.example"_s, Reach::network);
    names.addHost(u"proxy.example"_s, {u"127.0.0.1"_s});
    names.addHost(u"full:exact.example"_s, {u"1.1.1.1"_s, u"10.0.0.7"_s});
    // Covers the name and those below it, split at a dot: a.b.corp.example matches,
    // notcorp.example does not.
    names.addHost(u"domain:corp.example"_s, {u"::1"_s});
    names.addHost(u"keyword:intra"_s, {u"192.168.1.1"_s});
    names.addHost(u"regexp:^lab[0-9]+\\.example$"_s, {u"169.254.1.1"_s});
    names.addHost(u"dotless:box"_s, {u"10.1.1.1"_s});
    names.addHost(u"alias.example"_s, {u"proxy.example"_s});  // a name answered by name
    // These two answer each other and never reach an address, so the lookup has to end by itself
    // and leave the name outside.
    names.addHost(u"loop-a.example"_s, {u"loop-b.example"_s});
    names.addHost(u"loop-b.example"_s, {u"loop-a.example"_s});
    names.addHost(u"public.example"_s, {u"8.8.8.8"_s});
    const struct {
        QString host;
        Reach reach;
        Source source;
        QString key;
    } cases[] = {
        {u"desk"_s, Reach::machine, Source::machine, {}},
        {u" DESK. "_s, Reach::machine, Source::machine, {}},
        {u"nas.home.example"_s, Reach::network, Source::machine, {}},
        {u"proxy.example"_s, Reach::machine, Source::hosts, u"proxy.example"_s},
        {u"PROXY.example."_s, Reach::machine, Source::hosts, u"proxy.example"_s},
        {u"sub.proxy.example"_s, Reach::outside, Source::text, {}},  // a bare name is exact
        {u"exact.example"_s, Reach::network, Source::hosts, u"full:exact.example"_s},
        {u"corp.example"_s, Reach::machine, Source::hosts, u"domain:corp.example"_s},
        {u"a.b.corp.example"_s, Reach::machine, Source::hosts, u"domain:corp.example"_s},
        {u"notcorp.example"_s, Reach::outside, Source::text, {}},
        {u"my-intranet.example"_s, Reach::network, Source::hosts, u"keyword:intra"_s},
        {u"lab12.example"_s, Reach::machine, Source::hosts, u"regexp:^lab[0-9]+\\.example$"_s},
        {u"lab.example"_s, Reach::outside, Source::text, {}},
        {u"alias.example"_s, Reach::machine, Source::hosts, u"alias.example"_s},
        {u"loop-a.example"_s, Reach::outside, Source::text, {}},
        {u"public.example"_s, Reach::outside, Source::text, {}},
        // Literal addresses are never looked up; names without a dot stay
        // on the local network, nearer where the document says so.
        {u"1.1.1.1"_s, Reach::outside, Source::text, {}},
        {u"jukebox"_s, Reach::network, Source::text, {}},
    };
    for (const auto& c : cases) {
        const LocalAddress::Names::Found found = names.find(c.host);
        EXPECT_EQ(found.reach, c.reach) << c.host.toStdString();
        EXPECT_EQ(found.source, c.source) << c.host.toStdString();
        EXPECT_EQ(found.key, c.key) << c.host.toStdString();
    }

    // A list of the core's own data may hold any name.
    LocalAddress::Names lists;
    // The key does not show which names the list holds, so a name that appears nowhere here must
    // still be taken as one it may answer.
    lists.addHost(u"geosite:category-ads-all"_s, {u"127.0.0.1"_s});
    EXPECT_EQ(lists.find(u"entrance.example").reach, Reach::machine);
}

TEST(LocalAddress, TheMachinesOwnAddressesAreThisMachine) {
    using Source = LocalAddress::Names::Found::Source;
    // The addresses come from a function, so the test can hand in its own instead of the
    // interfaces'. The entry that is no address must not disturb the others.
    const LocalAddress::Names names = LocalAddress::Names::ofMachine([] {
        return QStringList{u"127.0.0.1"_s,      u"::1"_s,
                           u"192.168.1.23"_s,   u"203.0.113.9"_s,
                           u"2001:db8:5::23"_s, u"not an address"_s};
    });
    // Addresses are compared by value, not spelling: in 203.0.28937 the last part fills two bytes,
    // and 113 * 256 + 9 = 28937, so it is 203.0.113.9.
    const struct {
        QString host;
        Reach reach;
        Source source;
    } cases[] = {
        {u"192.168.1.23"_s, Reach::machine, Source::address},
        {u"192.168.1.24"_s, Reach::network, Source::text},  // a neighbour
        {u"203.0.113.9"_s, Reach::machine, Source::address},
        {u"203.0.113.9."_s, Reach::machine, Source::address},
        {u"203.0.28937"_s, Reach::machine, Source::address},
        {u"0xcb.0.113.9"_s, Reach::machine, Source::address},
        {u"::ffff:203.0.113.9"_s, Reach::machine, Source::address},
        {u"203.0.113.10"_s, Reach::outside, Source::text},
        {u"2001:db8:5::23"_s, Reach::machine, Source::address},
        {u"[2001:DB8:5:0:0:0:0:23]"_s, Reach::machine, Source::address},
        {u"2001:db8:5::24"_s, Reach::outside, Source::text},
        // Loopback is this machine by its text, whoever holds it.
        {u"127.0.0.1"_s, Reach::machine, Source::text},
        {u"::1"_s, Reach::machine, Source::text},
    };
    for (const auto& c : cases) {
        const LocalAddress::Names::Found found = names.find(c.host);
        EXPECT_EQ(found.reach, c.reach) << c.host.toStdString();
        EXPECT_EQ(found.source, c.source) << c.host.toStdString();
    }
}

TEST(LocalAddress, ReadsTheAddressesOfTheMachinesInterfaces) {
    const QStringList addresses = LocalAddress::interfaceAddresses();
    EXPECT_TRUE(addresses.contains(u"127.0.0.1"_s)) << addresses.join(u' ').toStdString();
    // Read by default whenever the machine's names are.
    const LocalAddress::Names names = LocalAddress::Names::ofMachine();
    for (const QString& address : addresses)
        EXPECT_EQ(names.find(address).reach, Reach::machine) << address.toStdString();
}

// A network namespace of its own with an interface that holds a public
// address of each family: the addresses the machine's interfaces hold are
// this machine, read at the check.
TEST(LocalAddress, AnAddressGivenToAnInterfaceIsThisMachine) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: a network namespace of its own";
    // The namespace belongs to the child alone, so the test process keeps its own network for the
    // tests that follow.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child reports through its exit status, since a failed expectation there would not
        // reach the parent. _exit also skips the exit handlers and buffered output copied from the
        // parent.
        if (::unshare(CLONE_NEWNET) != 0) ::_exit(2);
        // Builds the names anew at each call, so an address added between two calls is seen.
        const auto reach = [](const char* host) {
            return LocalAddress::Names::ofMachine().find(QString::fromLatin1(host)).reach;
        };
        // Before the addresses are given, they are outside.
        if (reach("198.51.100.77") != Reach::outside) ::_exit(3);
        // The shell inherits the child's namespace, so the links are made there. With nodad the
        // IPv6 address skips duplicate detection and is usable at once.
        if (std::system("ip link add vt0 type veth peer name vt1 && "
                        "ip addr add 198.51.100.77/24 dev vt0 && "
                        "ip -6 addr add 2001:db8:77::7/64 dev vt0 nodad && ip link set vt0 up "
                        ">/dev/null 2>&1") != 0)
            ::_exit(4);
        if (reach("198.51.100.77") != Reach::machine || reach("2001:db8:77::7") != Reach::machine)
            ::_exit(5);
        // A neighbour in the same /24: holding one address must not claim its whole subnet.
        if (reach("198.51.100.78") != Reach::outside) ::_exit(6);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit status means something only if the child ended by itself, not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no namespace, 3: outside before, 4: ip failed, "
                                         "5: not this machine, 6: a neighbour taken for it";
}

TEST(LocalAddress, TheMachinesOwnHostNameIsThisMachine) {
    const LocalAddress::Names names = LocalAddress::Names::ofMachine();
    const QString own = QSysInfo::machineHostName();
    // An empty name would read as outside and fail below for the wrong reason.
    ASSERT_FALSE(own.isEmpty());
    EXPECT_EQ(names.find(own).reach, Reach::machine);
    EXPECT_EQ(names.find(own.toUpper() + u'.').reach, Reach::machine);
}

}  // namespace
}  // namespace vesk::tunnel
