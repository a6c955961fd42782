/*
 * Picks out of a JSON address listing the IPv4 addresses and networks a DHCP client may speak
 * from, and separately looks up the user ids such clients run under; the two functions share no
 * state.
 */
#include "DhcpLinks.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <pwd.h>

#include <array>

namespace vesk::tunnel::DhcpLinks {

using namespace Qt::StringLiterals;

QList<DhcpLink> of(const QByteArray& addressesJson, const QString& tunName) {
    QList<DhcpLink> out;
    // Input that does not parse gives an empty array, so the result is an empty list, not an
    // error.
    for (const QJsonValue& entry : QJsonDocument::fromJson(addressesJson).array()) {
        const QJsonObject link = entry.toObject();
        const QString name = link.value(u"ifname").toString();
        if (name.isEmpty() || name == tunName) continue;
        if (link.value(u"flags").toArray().contains(u"LOOPBACK"_s)) continue;
        for (const QJsonValue& item : link.value(u"addr_info").toArray()) {
            const QJsonObject address = item.toObject();
            // A link-local address has no lease, and its network is let out
            // anyway.
            if (address.value(u"family") != u"inet"_s || address.value(u"scope") != u"global"_s)
                continue;
            QHostAddress own;
            // A missing or non-numeric length becomes -1, which the range check below rejects.
            const int length = address.value(u"prefixlen").toInt(-1);
            if (!own.setAddress(address.value(u"local").toString()) ||
                own.protocol() != QAbstractSocket::IPv4Protocol || length < widestNetwork ||
                length > 32)
                continue;
            const quint32 mask = length == 32 ? ~0u : ~(~0u >> length);
            const DhcpLink one{name, own.toString(),
                               QHostAddress(own.toIPv4Address() & mask).toString() + u'/' +
                                   QString::number(length)};
            if (!out.contains(one)) out.append(one);
        }
    }
    return out;
}

QList<uid_t> clientAccounts() {
    QList<uid_t> out{0};
    // systemd-networkd drops to its own account; dhcpcd's network proxy runs
    // as its own. Names fixed here, never taken from a request.
    for (const char* name : {"systemd-network", "dhcpcd"}) {
        struct passwd entry {};
        struct passwd* found = nullptr;
        std::array<char, 4096> buffer{};
        // An unknown name also returns 0 but leaves found null, so both are checked; a failed
        // lookup just omits that account.
        if (::getpwnam_r(name, &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
            !out.contains(found->pw_uid))
            out.append(found->pw_uid);
    }
    return out;
}

}  // namespace vesk::tunnel::DhcpLinks
