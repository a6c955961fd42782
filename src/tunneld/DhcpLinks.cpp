/*
 * Reads a JSON list of links with their addresses and gives, for each global IPv4 address outside
 * the tunnel and loopback, the link's name, the address and its network.
 */
#include "DhcpLinks.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vesk::tunnel::DhcpLinks {

using namespace Qt::StringLiterals;

QList<DhcpLink> of(const QByteArray& addressesJson, const QString& tunName) {
    QList<DhcpLink> out;
    // Text that is not a JSON array yields an empty list, not an error.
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
            // A missing length becomes -1 and is refused below.
            const int length = address.value(u"prefixlen").toInt(-1);
            if (!own.setAddress(address.value(u"local").toString()) ||
                own.protocol() != QAbstractSocket::IPv4Protocol || length < 1 || length > 32)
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

}  // namespace vesk::tunnel::DhcpLinks
