/*
 * Lays out a LAN with ip commands sent through NetworkSpaces, and runs the programs that answer or
 * hand out addresses on it. addLan() and addLanWithAHostBeyond() are alternatives, since both
 * create "lan0". Each goes from link to addresses to routes, because the kernel takes a gateway
 * only when it is already reachable on a link. Their ASSERT macros leave only the method they
 * stand in, so a caller has to check for a fatal failure itself.
 */
#include "TestLan.h"

#include "Wait.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace vesk::tunnel::fixture {

TestLan::~TestLan() {
    for (QProcess* process : {&answerer_, &dhcpClient_, &dhcpServer_}) {
        if (process->state() == QProcess::NotRunning) continue;
        process->kill();
        process->waitForFinished(5000);
    }
}

void TestLan::addLan() {
    NetworkSpaces& s = spaces_;
    // With both ends in one namespace and no address on "lan0peer", nobody holds the gateway's
    // address: routes can be looked up, but nothing answers.
    ASSERT_TRUE(s.inside({u"link"_s, u"add"_s, u"lan0"_s, u"type"_s, u"veth"_s, u"peer"_s,
                          u"name"_s, u"lan0peer"_s}));
    ASSERT_TRUE(s.inside({u"link"_s, u"set"_s, u"lan0peer"_s, u"up"_s}));
    ASSERT_TRUE(s.inside({u"link"_s, u"set"_s, u"lan0"_s, u"up"_s}));
    ASSERT_TRUE(s.inside({u"addr"_s, u"add"_s, u"192.168.77.5/24"_s, u"dev"_s, u"lan0"_s}));
    // Without "nodad" the address stays tentative while the kernel looks for duplicates, and could
    // not be used at once.
    ASSERT_TRUE(s.inside(
        {u"-6"_s, u"addr"_s, u"add"_s, u"2001:db8:77::5/64"_s, u"dev"_s, u"lan0"_s, u"nodad"_s}));
    for (const QString& to : {u"default"_s, u"0.0.0.0/1"_s, u"128.0.0.0/1"_s})
        ASSERT_TRUE(s.inside({u"route"_s, u"add"_s, to, u"via"_s, lanResolver}));
    for (const QString& to : {u"default"_s, u"::/1"_s, u"8000::/1"_s})
        ASSERT_TRUE(s.inside({u"-6"_s, u"route"_s, u"add"_s, to, u"via"_s, lanResolver6}));
}

void TestLan::addLanWithAHostBeyond() {
    NetworkSpaces& s = spaces_;
    ASSERT_TRUE(addLink());
    ASSERT_TRUE(s.lan({u"addr"_s, u"add"_s, lanResolver + u"/24"_s, u"dev"_s, u"lan0peer"_s}));
    ASSERT_TRUE(s.lan({u"-6"_s, u"addr"_s, u"add"_s, lanResolver6 + u"/64"_s, u"dev"_s,
                       u"lan0peer"_s, u"nodad"_s}));
    ASSERT_TRUE(s.lan({u"addr"_s, u"add"_s, beyond + u"/32"_s, u"dev"_s, u"lo"_s}));
    ASSERT_TRUE(s.lan({u"-6"_s, u"addr"_s, u"add"_s, beyond6 + u"/128"_s, u"dev"_s, u"lo"_s}));
    ASSERT_TRUE(s.inside({u"addr"_s, u"add"_s, u"192.168.77.5/24"_s, u"dev"_s, u"lan0"_s}));
    ASSERT_TRUE(s.inside(
        {u"-6"_s, u"addr"_s, u"add"_s, u"2001:db8:77::5/64"_s, u"dev"_s, u"lan0"_s, u"nodad"_s}));
    ASSERT_TRUE(s.inside({u"route"_s, u"add"_s, u"default"_s, u"via"_s, lanResolver}));
    ASSERT_TRUE(s.inside({u"-6"_s, u"route"_s, u"add"_s, u"default"_s, u"via"_s, lanResolver6}));
    // Comes after the addresses, since a socket cannot normally be bound to one its namespace does
    // not hold. The list is read in pairs of address and port.
    ASSERT_TRUE(answerOnTheLan({lanResolver, u"53"_s, lanResolver, u"80"_s, lanResolver6, u"53"_s,
                                beyond, u"80"_s, beyond6, u"80"_s}));
}

bool TestLan::addLink() {
    NetworkSpaces& s = spaces_;
    // The LAN's namespace has to exist before the peer can be created in it. The first step that
    // fails ends the chain, and what was made before it stays.
    return s.makeLanSpace() &&
           s.inside({u"link"_s, u"add"_s, u"lan0"_s, u"type"_s, u"veth"_s, u"peer"_s, u"name"_s,
                     u"lan0peer"_s, u"netns"_s, s.lanNs_}) &&
           s.lan({u"link"_s, u"set"_s, u"lan0peer"_s, u"up"_s}) &&
           s.inside({u"link"_s, u"set"_s, u"lan0"_s, u"up"_s});
}

bool TestLan::answerOnTheLan(const QStringList& addressesAndPorts) {
    if (!spaces_.makeLanSpace()) return false;
    answerer_.start(spaces_.ip_, QStringList{u"netns"_s, u"exec"_s, spaces_.lanNs_,
                                             QStringLiteral(VESK_FAKE_CORE), u"--answer"_s} +
                                     addressesAndPorts);
    // Each round gives the answerer 100 ms to print and reads at most one line, so other lines
    // before "ready" are passed over.
    return quelt::test::waitFor([this] {
        answerer_.waitForReadyRead(100);
        return answerer_.canReadLine() && answerer_.readLine().startsWith("ready");
    });
}

QString TestLan::networkdProgram() {
    for (const QString& place :
         {u"/lib/systemd/systemd-networkd"_s, u"/usr/lib/systemd/systemd-networkd"_s})
        if (QFileInfo(place).isExecutable()) return place;
    return {};
}

bool TestLan::startNetworkd(bool client, const QByteArray& text) {
    if (!networks_.isValid() || (!client && !spaces_.makeLanSpace())) return false;
    // Client and server have a file each, so both can run from the one folder. A later start of
    // the same side overwrites its text.
    const QString path = networks_.filePath(client ? u"client.network"_s : u"server.network"_s);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) < 0)
        return false;
    // Closing writes out what QFile still buffers, before the program is told to read the file.
    file.close();
    QProcess& process = client ? dhcpClient_ : dhcpServer_;
    process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    process.start(spaces_.ip_,
                  {u"netns"_s, u"exec"_s, client ? spaces_.ns_ : spaces_.lanNs_,
                   QStringLiteral(VESK_FAKE_CORE), u"--networkd"_s, networkdProgram(), path});
    // True says only that the process started, not that lan0 has an address; clientLinkState()
    // tells how far the client got.
    return process.waitForStarted(30000);
}

void TestLan::stopNetworkdClient() {
    // Killed outright, the process gets no chance to tidy up after itself.
    dhcpClient_.kill();
    dhcpClient_.waitForFinished(5000);
}

QByteArray TestLan::clientLinkState() {
    const QJsonArray links =
        QJsonDocument::fromJson(spaces_.shown({u"-j"_s, u"link"_s, u"show"_s, u"dev"_s, u"lan0"_s}))
            .array();
    const int index = links.at(0).toObject().value(u"ifindex").toInt();
    // networkd names a link's state file by interface index, and /proc/<pid>/root shows the files
    // as that process sees them, its own mounts included. For pid 4120 and index 3 this is
    // /proc/4120/root/run/systemd/netif/links/3.
    QFile state(
        u"/proc/%1/root/run/systemd/netif/links/%2"_s.arg(dhcpClient_.processId()).arg(index));
    // Interface indexes start at 1. A missing lan0 gives no JSON to read, so the index comes out
    // as 0 and the answer is empty.
    if (index <= 0 || !state.open(QIODevice::ReadOnly)) return {};
    // "ADMIN_STATE=" is 12 characters long, so "ADMIN_STATE=configured" gives "configured".
    for (const QByteArray& line : state.readAll().split('\n'))
        if (line.startsWith("ADMIN_STATE=")) return line.mid(12);
    return {};
}

}  // namespace vesk::tunnel::fixture
