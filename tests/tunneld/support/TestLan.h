// The LAN a test joins, on a veth pair ("lan0" in the test's namespace): its
// router and resolver, a host beyond it answering, and systemd-networkd as a
// real DHCP client and the LAN's DHCP server.
#pragma once

#include "NetworkSpaces.h"

#include <QProcess>
#include <QTemporaryDir>

namespace vesk::tunnel::fixture {

using namespace Qt::StringLiterals;

// A public address, a LAN resolver, a carrier-grade NAT resolver, a public
// IPv6 address, and a host of the LAN.
inline const QString publicAddress = u"1.1.1.1"_s;
inline const QString lanResolver = u"192.168.77.1"_s;
inline const QString carrierResolver = u"100.64.0.1"_s;
inline const QString publicAddress6 = u"2606:4700:4700::1111"_s;
inline const QString lanHost = u"192.168.77.20"_s;
// The LAN's router and resolver over IPv6, and a host beyond the router.
inline const QString lanResolver6 = u"2001:db8:77::1"_s;
inline const QString beyond = u"198.51.100.77"_s;
inline const QString beyond6 = u"2001:db8:99::77"_s;

class TestLan {
public:
    explicit TestLan(NetworkSpaces& spaces) : spaces_(spaces) {}
    TestLan(const TestLan&) = delete;
    TestLan& operator=(const TestLan&) = delete;
    ~TestLan();

    // Both ends in the test's namespace: an address, a gateway, a default
    // route, and the classless routes a DHCP server may add (IPv4 and IPv6).
    void addLan();
    // A LAN in a namespace of its own on the far end of a veth pair: its
    // router 192.168.77.1 and 2001:db8:77::1, the gateway of the test's
    // namespace and a resolver on port 53, with a host beyond it
    // (198.51.100.77 and 2001:db8:99::77) that answers on port 80.
    void addLanWithAHostBeyond();
    // The bare veth pair: "lan0" in the test's namespace, "lan0peer" in the
    // LAN's, both up, no address.
    bool addLink();
    // Answers TCP and UDP on each address and port, in the LAN's namespace.
    bool answerOnTheLan(const QStringList& addressesAndPorts);

    // systemd-networkd's program; empty where there is none.
    static QString networkdProgram();
    // Runs systemd-networkd in the test's namespace (`client`) or the
    // LAN's, with the one network `text`.
    bool startNetworkd(bool client, const QByteArray& text);
    void stopNetworkdClient();
    // What the client's networkd says of lan0 ("configured", "failed", …),
    // read from its own state folder.
    QByteArray clientLinkState();

    QProcess answerer_;
    QProcess dhcpClient_;
    QProcess dhcpServer_;

private:
    NetworkSpaces& spaces_;
    QTemporaryDir networks_;
};

}  // namespace vesk::tunnel::fixture
