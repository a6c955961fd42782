#include "LocalAddress.h"

#include "base/UrlParts.h"

#include <QByteArray>
#include <QList>

#include <array>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace vesk::tunnel::LocalAddress {

using namespace Qt::StringLiterals;

namespace {

struct Range4 {
    quint32 network;
    int length;
};

// This host, loopback, private, carrier-grade NAT, link-local, broadcast.
constexpr std::array<Range4, 8> localRanges4{{
    {0x00000000, 8},
    {0x7f000000, 8},
    {0x0a000000, 8},
    {0xac100000, 12},
    {0xc0a80000, 16},
    {0x64400000, 10},
    {0xa9fe0000, 16},
    {0xffffffff, 32},
}};

bool isLocal4(quint32 address) {
    for (const Range4& range : localRanges4) {
        const quint32 mask = range.length == 0 ? 0 : ~quint32(0) << (32 - range.length);
        if ((address & mask) == range.network) return true;
    }
    return false;
}

bool isLocal6(const in6_addr& address) {
    const unsigned char* b = address.s6_addr;
    static constexpr unsigned char zero[16] = {};
    // Unspecified and loopback.
    if (std::memcmp(b, zero, 15) == 0 && (b[15] == 0 || b[15] == 1)) return true;
    // Link-local fe80::/10, site-local fec0::/10, unique-local fc00::/7.
    if (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) return true;
    if (b[0] == 0xfe && (b[1] & 0xc0) == 0xc0) return true;
    if ((b[0] & 0xfe) == 0xfc) return true;
    // An IPv4 address mapped into IPv6 is dialled as that IPv4 address.
    static constexpr unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(b, mapped, 12) == 0)
        return isLocal4(quint32(b[12]) << 24 | quint32(b[13]) << 16 | quint32(b[14]) << 8 |
                        quint32(b[15]));
    return false;
}

// Four decimal parts, leading zeros read as decimal (as some readers do,
// where the system's reader takes them for octal).
std::optional<quint32> decimalDotted(QStringView host) {
    const QList<QStringView> parts = host.split(u'.');
    if (parts.size() != 4) return std::nullopt;
    quint32 address = 0;
    for (QStringView part : parts) {
        if (part.isEmpty() || part.size() > 10) return std::nullopt;
        quint64 value = 0;
        for (QChar c : part) {
            if (c < u'0' || c > u'9') return std::nullopt;
            value = value * 10 + (c.unicode() - u'0');
        }
        if (value > 255) return std::nullopt;
        address = address << 8 | quint32(value);
    }
    return address;
}

bool isLocalName(QStringView host) {
    QString name = host.toString().toLower();
    if (name.endsWith(u'.')) name.chop(1);
    return name == u"localhost" || name.endsWith(u".localhost");
}

}  // namespace

bool isLocal(QStringView host) {
    QStringView bare = host;
    if (bare.startsWith(u'[') && bare.endsWith(u']')) bare = bare.sliced(1, bare.size() - 2);
    if (const qsizetype zone = bare.indexOf(u'%'); zone >= 0 && bare.contains(u':'))
        bare = bare.first(zone);
    const QByteArray text = bare.toLatin1();
    if (bare.contains(u':')) {
        in6_addr address{};
        return ::inet_pton(AF_INET6, text.constData(), &address) == 1 && isLocal6(address);
    }
    // The system's reader takes shortened, octal and hexadecimal forms too;
    // a form two readers read apart counts as local when either reading is.
    if (const std::optional<quint32> decimal = decimalDotted(bare); decimal && isLocal4(*decimal))
        return true;
    in_addr address{};
    if (!text.isEmpty() && ::inet_aton(text.constData(), &address) != 0)
        return isLocal4(ntohl(address.s_addr));
    return isLocalName(bare);
}

QString hostOf(QStringView address) {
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
    const std::optional<quelt::UrlParts> parts = quelt::UrlParts::parse(url);
    if (!parts || !parts->scheme || !parts->host || parts->host->isEmpty()) return std::nullopt;
    const std::optional<QString> decoded = quelt::UrlParts::percentDecoded(parts->bareHost());
    if (!decoded) return std::nullopt;
    return *decoded;
}

}  // namespace vesk::tunnel::LocalAddress
