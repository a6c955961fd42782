// Whether an address a configuration names is this machine or its local
// network, which the core may not be pointed at: its account stays outside
// the tunnel, so whatever it dials there is reached from inside the machine.
//
// An address is read as the core reads it: blanks around it trimmed, the
// brackets of an IPv6 literal and a final dot taken off, letter case aside,
// and every literal form the system's reader takes ("127.1", "0x7f000001",
// "::ffff:127.0.0.1"). A name is this machine or its network when the
// machine's resolver answers for it ("localhost" and the names under it, the
// names systemd-resolved makes up, the machine's own host names), when it has
// no dot (looked up on the local network only), or when the document's own
// resolver ("dns.hosts") maps it there. The machine's own addresses, those
// of its interfaces, are this machine wherever loopback is.
//
// A URL's host is read as the core's URL reader reads it: percent-decoded,
// then mapped as international names are before a lookup (full-width digits
// and full stops are ASCII ones, ignored characters such as the soft hyphen
// go, letter case folds).
//
// Pure: no I/O, any thread, apart from Names::ofMachine() and
// interfaceAddresses(), which read the machine's host name, /etc/hosts and
// its interfaces' addresses.
#pragma once

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <functional>
#include <optional>

namespace vesk::tunnel::LocalAddress {

// How near this machine an address leads.
enum class Reach {
    outside,
    // The local networks: private, carrier-grade NAT, unique-local and
    // site-local addresses, broadcast and multicast, names looked up there.
    network,
    // This machine: loopback, unspecified ("0.0.0.0" is dialled as loopback),
    // link-local (the machine's own link, the cloud's metadata service), its
    // own names.
    machine,
};

// The reach of a host by its text alone, in every form the core reads.
Reach reach(QStringView host);

// True when the host is this machine or its network.
inline bool isLocal(QStringView host) {
    return reach(host) != Reach::outside;
}

// The host of "host", "host:port", "[v6]" or "[v6]:port" (blanks around it
// taken off); a bare IPv6 address is its own host.
QString hostOf(QStringView address);

// The host of a URL "scheme://host[:port]/...", nothing when the text does
// not read as one or names no host.
std::optional<QString> urlHost(QStringView url);

// The addresses of the machine's interfaces, as texts, read now.
QStringList interfaceAddresses();

// The names and addresses this machine and the document's resolver answer for.
class Names {
public:
    using AddressSource = std::function<QStringList()>;

    // The machine's own addresses (this machine), its host name (this
    // machine) and the names /etc/hosts maps to this machine or its
    // network; the core's own lookups read that file.
    static Names ofMachine(const AddressSource& addresses = interfaceAddresses);

    // One of the machine's own names and where it leads.
    void addMachine(QStringView name, Reach reach);

    // One of the machine's own addresses; a text that is no address is
    // passed over.
    void addMachineAddress(QStringView address);

    // One entry of the document's "dns.hosts": its key as the core reads it
    // (a name, or "full:", "domain:", "keyword:", "regexp:", "dotless:" or
    // "geosite:" and a pattern) and the addresses or the name it answers with.
    void addHost(const QString& key, const QStringList& answers);

    // Where a host leads, and why when a name is not local by its text alone.
    struct Found {
        Reach reach = Reach::outside;
        // By its text; one of the machine's names; what "dns.hosts" answers;
        // one of the machine's own addresses.
        enum class Source { text, machine, hosts, address } source = Source::text;
        QString key;  // the "dns.hosts" key that maps the name, for hosts
    };
    Found find(QStringView host) const;

private:
    enum class Match { full, domain, keyword, regexp, dotless, any };
    struct Host {
        QString key;
        Match match = Match::full;
        QString pattern;  // lower case
        QRegularExpression regexp;
        QStringList answers;
    };

    Found find(QStringView host, int depth) const;
    // Where an IP literal leads, nothing for a name.
    std::optional<Found> literal(QStringView bare) const;
    static bool matches(const Host& host, const QString& name);

    QHash<QString, Reach> machine_;
    // In the IPv6 form, an IPv4 address mapped.
    QList<std::array<unsigned char, 16>> addresses_;
    QList<Host> hosts_;
};

}  // namespace vesk::tunnel::LocalAddress
