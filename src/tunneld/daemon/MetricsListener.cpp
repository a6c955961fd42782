#include "MetricsListener.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <arpa/inet.h>

namespace vesk::tunnel::MetricsListener {

namespace {

// The state the kernel writes for a listening socket.
constexpr QByteArrayView listening = "0A";
// The table of a busy system fits well within this.
constexpr qint64 maxTable = 64 * 1024 * 1024;

}  // namespace

std::optional<uid_t> owner(QByteArrayView table, quint16 port) {
    // The kernel writes the address as the 32-bit word it keeps (in network
    // order) printed as a number of this machine.
    in_addr loopback{};
    ::inet_pton(AF_INET, "127.0.0.1", &loopback);
    const QByteArray address =
        QByteArray::number(quint32(loopback.s_addr), 16).toUpper().rightJustified(8, '0') + ':' +
        QByteArray::number(port, 16).toUpper().rightJustified(4, '0');

    const QList<QByteArray> lines = table.toByteArray().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // sl local rem st queues timer retransmits uid timeout inode …
        const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
        if (fields.size() < 8 || fields.at(1) != address || fields.at(3) != listening) continue;
        bool ok = false;
        const uint uid = fields.at(7).toUInt(&ok);
        if (!ok) return std::nullopt;
        return uid_t(uid);
    }
    return std::nullopt;
}

bool ownedBy(uid_t user, quint16 port) {
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (port == 0 || !table.open(QIODevice::ReadOnly)) return false;
    const std::optional<uid_t> found = owner(table.read(maxTable), port);
    return found && *found == user;
}

}  // namespace vesk::tunnel::MetricsListener
