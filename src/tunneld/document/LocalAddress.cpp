#include "LocalAddress.h"

#include "base/UrlParts.h"

#include <QByteArray>
#include <QFile>
#include <QSysInfo>
#include <QUrl>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cstring>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

namespace vesk::tunnel::LocalAddress {

using namespace Qt::StringLiterals;

namespace {

struct Range4 {
    quint32 network;
    int length;
    Reach reach;
};

constexpr std::array<Range4, 9> ranges4{{
    // This host (dialled as loopback), loopback, link-local.
    {0x00000000, 8, Reach::machine},
    {0x7f000000, 8, Reach::machine},
    {0xa9fe0000, 16, Reach::machine},
    // Private, carrier-grade NAT, multicast, broadcast.
    {0x0a000000, 8, Reach::network},
    {0xac100000, 12, Reach::network},
    {0xc0a80000, 16, Reach::network},
    {0x64400000, 10, Reach::network},
    {0xe0000000, 4, Reach::network},
    {0xffffffff, 32, Reach::network},
}};

Reach reach4(quint32 address) {
    for (const Range4& range : ranges4) {
        const quint32 mask = ~quint32(0) << (32 - range.length);
        if ((address & mask) == range.network) return range.reach;
    }
    return Reach::outside;
}

Reach reach6(const in6_addr& address) {
    const unsigned char* b = address.s6_addr;
    static constexpr unsigned char zero[16] = {};
    // Unspecified and loopback; link-local fe80::/10.
    if (std::memcmp(b, zero, 15) == 0 && (b[15] == 0 || b[15] == 1)) return Reach::machine;
    if (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) return Reach::machine;
    // Site-local fec0::/10, unique-local fc00::/7, multicast ff00::/8.
    if (b[0] == 0xfe && (b[1] & 0xc0) == 0xc0) return Reach::network;
    if ((b[0] & 0xfe) == 0xfc) return Reach::network;
    if (b[0] == 0xff) return Reach::network;
    // An IPv4 address mapped into IPv6 is dialled as that IPv4 address.
    static constexpr unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(b, mapped, 12) == 0)
        return reach4(quint32(b[12]) << 24 | quint32(b[13]) << 16 | quint32(b[14]) << 8 |
                      quint32(b[15]));
    return Reach::outside;
}

// Four decimal parts, leading zeros read as decimal (as some readers do,
// where the system's reader takes them for octal).
std::optional<quint32> decimalDotted(QStringView host) {
    quint32 address = 0;
    int parts = 0;
    for (QStringView part : host.tokenize(u'.')) {
        if (++parts > 4 || part.isEmpty() || part.size() > 10) return std::nullopt;
        quint64 value = 0;
        for (QChar c : part) {
            if (c < u'0' || c > u'9') return std::nullopt;
            value = value * 10 + (c.unicode() - u'0');
        }
        if (value > 255) return std::nullopt;
        address = address << 8 | quint32(value);
    }
    if (parts != 4) return std::nullopt;
    return address;
}

// The host without the blanks around it (the core trims them), the brackets
// of an IPv6 literal and a final dot.
QStringView bareHost(QStringView host) {
    QStringView bare = host.trimmed();
    if (bare.startsWith(u'[') && bare.endsWith(u']'))
        bare = bare.sliced(1, bare.size() - 2).trimmed();
    if (bare.endsWith(u'.') && !bare.contains(u':')) bare.chop(1);
    return bare;
}

using Address = std::array<unsigned char, 16>;

Address mappedAddress(quint32 address) {
    Address out{};
    out[10] = out[11] = 0xff;
    for (int i = 0; i < 4; ++i) out[12 + i] = (address >> (24 - 8 * i)) & 0xff;
    return out;
}

Reach reachOf(const Address& address) {
    in6_addr raw{};
    std::memcpy(raw.s6_addr, address.data(), address.size());
    return reach6(raw);
}

// The addresses an IP literal is read as, nothing for a name: an IPv6
// literal one (none when it does not read, never a name either), an IPv4
// literal as each reader takes it, since the system's reader takes
// shortened, octal and hexadecimal forms too.
std::optional<QVarLengthArray<Address, 2>> literalAddresses(QStringView bare) {
    QVarLengthArray<Address, 2> found;
    if (bare.contains(u':')) {
        if (const qsizetype zone = bare.indexOf(u'%'); zone >= 0) bare = bare.first(zone);
        const QByteArray text = bare.toLatin1();
        in6_addr address{};
        if (::inet_pton(AF_INET6, text.constData(), &address) == 1) {
            Address out{};
            std::memcpy(out.data(), address.s6_addr, out.size());
            found.append(out);
        }
        return found;
    }
    if (const std::optional<quint32> decimal = decimalDotted(bare))
        found.append(mappedAddress(*decimal));
    if (!bare.isEmpty()) {
        // Read from a copy on the stack where it fits: most texts do.
        QVarLengthArray<char, 64> text(bare.size() + 1);
        for (qsizetype i = 0; i < bare.size(); ++i) {
            const char16_t c = bare[i].unicode();
            text[i] = c < 0x100 ? char(c) : '?';
        }
        text[bare.size()] = '\0';
        in_addr address{};
        if (::inet_aton(text.constData(), &address) != 0)
            found.append(mappedAddress(ntohl(address.s_addr)));
    }
    if (found.isEmpty()) return std::nullopt;
    return found;
}

// The reach of an IP literal, nothing for a name; a form two readers read
// apart leads where the nearer reading does.
std::optional<Reach> literalReach(QStringView bare) {
    const auto addresses = literalAddresses(bare);
    if (!addresses) return std::nullopt;
    Reach found = Reach::outside;
    for (const Address& address : *addresses) found = std::max(found, reachOf(address));
    return found;
}

bool hostNameCharacters(QStringView name) {
    if (name.isEmpty()) return false;
    for (QChar c : name)
        if (!(c.isLetterOrNumber() || c == u'-' || c == u'_')) return false;
    return true;
}

// Names the machine's resolvers answer for without asking anyone: the
// loopback names, systemd-resolved's own names, and names without a dot,
// which are looked up on the local network only.
Reach nameReach(const QString& name) {
    if (name == u"localhost" || name.endsWith(u".localhost") || name == u"localhost.localdomain" ||
        name.endsWith(u".localhost.localdomain") || name == u"_localdnsstub" ||
        name == u"_localdnsproxy" || name == u"_outbound")
        return Reach::machine;
    if (name == u"_gateway") return Reach::network;
    if (!name.contains(u'.') && hostNameCharacters(name)) return Reach::network;
    return Reach::outside;
}

}  // namespace

Reach reach(QStringView host) {
    const QStringView bare = bareHost(host);
    if (const std::optional<Reach> literal = literalReach(bare)) return *literal;
    return nameReach(bare.toString().toLower());
}

QString hostOf(QStringView address) {
    address = address.trimmed();
    if (address.startsWith(u'[')) {
        const qsizetype close = address.indexOf(u']');
        return (close < 0 ? address : address.sliced(1, close - 1)).toString();
    }
    // Two colons or more: a bare IPv6 address.
    const qsizetype colon = address.indexOf(u':');
    if (colon < 0 || address.indexOf(u':', colon + 1) >= 0) return address.toString();
    return address.first(colon).toString();
}

std::optional<QString> urlHost(QStringView url) {
    const std::optional<quelt::UrlParts> parts = quelt::UrlParts::parse(url.trimmed());
    if (!parts || !parts->scheme || !parts->host || parts->host->isEmpty()) return std::nullopt;
    const std::optional<QString> decoded = quelt::UrlParts::percentDecoded(parts->bareHost());
    if (!decoded) return std::nullopt;
    // The core's URL reader maps an international name before it looks it
    // up or reads it as an address ("１２７。０。０。１" is 127.0.0.1); an IPv6
    // literal is no name. A text the mapping refuses is read as it stands.
    if (decoded->contains(u':')) return *decoded;
    const QByteArray mapped = QUrl::toAce(*decoded);
    if (mapped.isEmpty()) return *decoded;
    return QString::fromLatin1(mapped);
}

QStringList interfaceAddresses() {
    QStringList out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return out;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr) continue;
        char text[INET6_ADDRSTRLEN] = {};
        const void* address = nullptr;
        const int family = entry->ifa_addr->sa_family;
        if (family == AF_INET)
            address = &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
        else if (family == AF_INET6)
            address = &reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr;
        if (address && ::inet_ntop(family, address, text, sizeof text))
            out.append(QString::fromLatin1(text));
    }
    ::freeifaddrs(list);
    return out;
}

Names Names::ofMachine(const AddressSource& addresses) {
    Names names;
    if (addresses)
        for (const QString& address : addresses()) names.addMachineAddress(address);
    const QString own = QSysInfo::machineHostName();
    if (!own.isEmpty()) names.addMachine(own, Reach::machine);
    QFile file(u"/etc/hosts"_s);
    if (!file.open(QIODevice::ReadOnly)) return names;
    const QByteArray text = file.read(1 << 20);
    for (QByteArray line : text.split('\n')) {
        if (const qsizetype comment = line.indexOf('#'); comment >= 0) line.truncate(comment);
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2) continue;
        const std::optional<Found> address = names.literal(QString::fromLatin1(fields.first()));
        if (!address || address->reach == Reach::outside) continue;
        for (qsizetype i = 1; i < fields.size(); ++i)
            names.addMachine(QString::fromUtf8(fields.at(i)), address->reach);
    }
    return names;
}

void Names::addMachine(QStringView name, Reach reach) {
    const QString key = bareHost(name).toString().toLower();
    if (key.isEmpty()) return;
    Reach& known = machine_[key];
    known = std::max(known, reach);
}

void Names::addMachineAddress(QStringView address) {
    const auto read = literalAddresses(bareHost(address));
    if (!read) return;
    for (const Address& one : *read)
        if (!addresses_.contains(one)) addresses_.append(one);
}

std::optional<Names::Found> Names::literal(QStringView bare) const {
    const auto read = literalAddresses(bare);
    if (!read) return std::nullopt;
    Found found;
    for (const Address& address : *read) found.reach = std::max(found.reach, reachOf(address));
    // Loopback and the like are this machine by their text already.
    if (found.reach == Reach::machine) return found;
    for (const Address& address : *read)
        if (addresses_.contains(address)) return Found{Reach::machine, Found::Source::address, {}};
    return found;
}

void Names::addHost(const QString& key, const QStringList& answers) {
    Host host{key, Match::full, {}, {}, answers};
    const auto pattern = [&key](QStringView prefix) -> std::optional<QString> {
        if (!key.startsWith(prefix)) return std::nullopt;
        return key.sliced(prefix.size()).toLower();
    };
    if (const auto full = pattern(u"full:")) {
        host.pattern = *full;
    } else if (const auto domain = pattern(u"domain:")) {
        host.match = Match::domain;
        host.pattern = *domain;
    } else if (const auto keyword = pattern(u"keyword:")) {
        host.match = Match::keyword;
        host.pattern = *keyword;
    } else if (const auto dotless = pattern(u"dotless:")) {
        host.match = Match::dotless;
        host.pattern = *dotless;
    } else if (key.startsWith(u"regexp:")) {
        host.regexp = QRegularExpression(key.sliced(7));
        // A pattern this reader cannot follow may match anything.
        host.match = host.regexp.isValid() ? Match::regexp : Match::any;
    } else if (key.startsWith(u"geosite:")) {
        // A list of the core's own data, which the service does not read:
        // any name may be on it.
        host.match = Match::any;
    } else {
        host.pattern = bareHost(key).toString().toLower();
    }
    hosts_.append(std::move(host));
}

bool Names::matches(const Host& host, const QString& name) {
    switch (host.match) {
        case Match::full:
            return name == host.pattern;
        case Match::domain:
            return name == host.pattern ||
                   (name.endsWith(host.pattern) && name.size() > host.pattern.size() &&
                    name.at(name.size() - host.pattern.size() - 1) == u'.');
        case Match::keyword:
            return name.contains(host.pattern);
        case Match::regexp:
            return host.regexp.match(name).hasMatch();
        case Match::dotless:
            return !name.contains(u'.') && name.contains(host.pattern);
        case Match::any:
            return true;
    }
    return false;
}

Names::Found Names::find(QStringView host) const {
    return find(host, 0);
}

Names::Found Names::find(QStringView host, int depth) const {
    const QStringView bare = bareHost(host);
    if (const std::optional<Found> address = literal(bare)) return *address;
    const QString name = bare.toString().toLower();
    Found found{nameReach(name), Found::Source::text, {}};
    if (found.reach == Reach::machine || (machine_.isEmpty() && hosts_.isEmpty())) return found;
    if (const auto it = machine_.constFind(name); it != machine_.cend() && *it > found.reach)
        found = Found{*it, Found::Source::machine, {}};
    // The document's resolver answers with addresses, or with a name it
    // looks up in turn; a loop of names answers nothing.
    if (depth >= 4) return found;
    for (const Host& entry : hosts_) {
        if (found.reach == Reach::machine) break;
        if (!matches(entry, name)) continue;
        for (const QString& answer : entry.answers) {
            const Reach answered = find(answer, depth + 1).reach;
            if (answered > found.reach) found = Found{answered, Found::Source::hosts, entry.key};
        }
    }
    return found;
}

}  // namespace vesk::tunnel::LocalAddress
