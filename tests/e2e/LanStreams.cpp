/*
 * Builds a routed network from `ip` and `nsenter` commands and runs counted datagram streams
 * across it. start() goes in a fixed order: a process in a new network namespace, a veth pair into
 * it, the far side's addresses, the near side's addresses and routes, then the counting. Each step
 * relies on the ones before it, and the first to fail ends start() with a text naming it.
 */
#include "LanStreams.h"

#include "Isolation.h"
#include "Wait.h"

#include <QFile>
#include <QProcess>
#include <QStringList>

#include <unistd.h>

namespace vesk::e2e {

using namespace Qt::StringLiterals;

namespace {

// Another local account, with no name and no privilege.
constexpr uid_t otherAccount = 12345;

// Each address here must be one that start() gives the far namespace, or that stream never
// arrives.
constexpr quelt::test::DatagramStream streams[] = {
    {"unbound IPv4", false, false, "198.51.100.77", 9, 41001},
    {"bound IPv4", false, true, "198.51.100.77", 9, 41002},
    {"unbound IPv6", true, false, "2001:db8:99::77", 9, 41003},
    {"bound IPv6", true, true, "2001:db8:99::77", 9, 41004},
    {"unbound LAN resolver", false, false, "192.168.77.1", 53, 41005},
    {"bound LAN resolver", false, true, "192.168.77.1", 53, 41006},
};

// A program that cannot start, crashes, exits non-zero or runs past 30 seconds counts as failed.
bool run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// The namespace a /proc link names ("net:[4026531840]").
QByteArray namespaceOf(const QByteArray& link) {
    char target[64] = {};
    // readlink() adds no terminating zero, so its returned length bounds the result; a failure
    // (-1) gives an empty array.
    const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
    return length > 0 ? QByteArray(target, length) : QByteArray();
}

}  // namespace

LanStreams::~LanStreams() {
    // Members are destroyed only after this body, so the explicit reset is what ends the streams
    // first.
    counted_.reset();
    Isolation::stop(lan_);
}

QString LanStreams::start() {
    // The LAN's namespace, held by a process that only waits in it.
    lan_ = Isolation::spawn({u"unshare"_s, u"--net"_s, u"sleep"_s, u"100000"_s});
    if (lan_ <= 0) return u"no process for the LAN's namespace"_s;
    const QString space = u"/proc/%1/ns/net"_s.arg(lan_);
    const QByteArray own = namespaceOf("/proc/self/ns/net");
    // Until `unshare` has made its namespace, the child's link still names the test's own, and
    // nsenter would land there.
    if (!quelt::test::waitFor(
            [&] {
                const QByteArray there = namespaceOf(QFile::encodeName(space));
                return !there.isEmpty() && there != own;
            },
            20000))
        return u"the LAN's namespace was not made"_s;
    const QString ipProgram = u"ip"_s;
    const auto here = [&](const QStringList& arguments) { return run(ipProgram, arguments); };
    const auto there = [&](const QStringList& arguments) {
        return run(u"nsenter"_s, QStringList{u"--net="_s + space, ipProgram} + arguments);
    };
    if (!here({u"link"_s, u"add"_s, u"lan0"_s, u"type"_s, u"veth"_s, u"peer"_s, u"name"_s,
               u"lan0peer"_s, u"netns"_s, QString::number(lan_)}))
        return u"no veth pair for the LAN"_s;
    // The far host's addresses sit on `lo`, so its datagrams end in this namespace without
    // forwarding. `nodad` makes the IPv6 address usable at once.
    const QList<QStringList> far{
        {u"link"_s, u"set"_s, u"lo"_s, u"up"_s},
        {u"link"_s, u"set"_s, u"lan0peer"_s, u"up"_s},
        {u"addr"_s, u"add"_s, u"192.168.77.1/24"_s, u"dev"_s, u"lan0peer"_s},
        {u"-6"_s, u"addr"_s, u"add"_s, u"2001:db8:77::1/64"_s, u"dev"_s, u"lan0peer"_s, u"nodad"_s},
        {u"addr"_s, u"add"_s, u"198.51.100.77/32"_s, u"dev"_s, u"lo"_s},
        {u"-6"_s, u"addr"_s, u"add"_s, u"2001:db8:99::77/128"_s, u"dev"_s, u"lo"_s},
    };
    for (const QStringList& step : far)
        if (!there(step)) return u"the LAN's side was not set up: "_s + step.join(u' ');
    // The default routes come last: their gateways are reachable only through the addresses added
    // above.
    const QList<QStringList> near{
        {u"link"_s, u"set"_s, u"lan0"_s, u"up"_s},
        {u"addr"_s, u"add"_s, u"192.168.77.5/24"_s, u"dev"_s, u"lan0"_s},
        {u"-6"_s, u"addr"_s, u"add"_s, u"2001:db8:77::5/64"_s, u"dev"_s, u"lan0"_s, u"nodad"_s},
        {u"route"_s, u"add"_s, u"default"_s, u"via"_s, u"192.168.77.1"_s},
        {u"-6"_s, u"route"_s, u"add"_s, u"default"_s, u"via"_s, u"2001:db8:77::1"_s},
    };
    for (const QStringList& step : near)
        if (!here(step)) return u"the test's side of the LAN was not set up: "_s + step.join(u' ');
    counted_.emplace(streams, otherAccount);
    return counted_->start({u"nsenter"_s, u"--net="_s + space, u"/usr/sbin/nft"_s});
}

QString LanStreams::leaks() const {
    // Without a LAN the text is not empty, so a failed setup cannot pass for "nothing arrived".
    return counted_ ? counted_->leaks() : u"the LAN was not made"_s;
}

}  // namespace vesk::e2e
