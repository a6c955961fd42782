// The network's own DHCP conversation, which the firewall's table lets out
// on any network: a client renews its lease by unicast to its server (from
// port 68 to port 67), from its address on the link to the server's on that
// link, whatever the network's addresses are (a public /24 as much as a
// LAN's). Only IPv4 has it; DHCPv6 speaks to link-local and multicast
// addresses, which are let out anyway.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace vesk::tunnel {

// One IPv4 address of one link: the DHCP client's side of a conversation.
struct DhcpLink {
    QString link;     // the interface's name
    QString address;  // the link's own address
    QString prefix;   // the network it is on, as a prefix ("192.0.2.0/24")
    bool operator==(const DhcpLink&) const = default;
};

namespace DhcpLinks {

// The widest network whose DHCP conversation is let out.
inline constexpr int widestNetwork = 16;

// The global IPv4 addresses of the links in `ip -j addr show` output, with
// their networks, leaving out loopback, the tunnel interface and networks
// wider than widestNetwork.
QList<DhcpLink> of(const QByteArray& addressesJson, const QString& tunName);

// The accounts of the machine's DHCP clients, as they stand now: root's, and
// those of the clients' own accounts that exist (looked up by their fixed
// names, in the system's account database).
QList<uid_t> clientAccounts();

}  // namespace DhcpLinks

}  // namespace vesk::tunnel
