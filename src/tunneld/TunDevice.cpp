/*
 * Answers questions about a tunnel interface from sysfs and an interface ioctl, and sets its
 * link-down routing through procfs. No state is kept between calls, so each answer holds only for
 * the moment it was read.
 */
#include "TunDevice.h"

#include <QByteArray>
#include <QFile>

#include <linux/if_tun.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstring>
#include <optional>

namespace vesk::tunnel::TunDevice {

namespace {

bool plainName(const QString& name) {
    // The name becomes part of paths under /sys and /proc, where a slash or dots would lead to
    // another place.
    return !name.isEmpty() && name.size() < IFNAMSIZ && !name.contains(u'/') && name != u"." &&
           name != u"..";
}

std::optional<QByteArray> sysValue(const QString& name, const char* leaf) {
    QFile file(QStringLiteral("/sys/class/net/%1/%2").arg(name, QLatin1StringView(leaf)));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.read(64).trimmed();
}

}  // namespace

bool exists(const QString& name) {
    return plainName(name) && ::if_nametoindex(name.toUtf8().constData()) != 0;
}

bool madeFor(const QString& name, uid_t owner) {
    if (!exists(name)) return false;
    const std::optional<QByteArray> flags = sysValue(name, "tun_flags");
    const std::optional<QByteArray> user = sysValue(name, "owner");
    if (!flags || !user) return false;
    bool ok = false;
    // The flags are hexadecimal: 0x801 holds IFF_TUN (0x1) and IFF_PERSIST (0x800) and passes,
    // while a tap device (0x802) lacks the first.
    const uint bits = flags->toUInt(&ok, 16);
    if (!ok || !(bits & IFF_TUN) || !(bits & IFF_PERSIST)) return false;
    // A device without an owner shows -1, which as a signed 64-bit number equals no uid.
    const qlonglong uid = user->toLongLong(&ok);
    return ok && uid == qlonglong(owner);
}

bool attached(const QString& name) {
    if (!plainName(name)) return false;
    // The socket carries no traffic; it only gives the ioctl a descriptor to work on.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    struct ifreq request {};
    const QByteArray bytes = name.toUtf8();
    std::memcpy(request.ifr_name, bytes.constData(), size_t(bytes.size()));
    const bool known = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    ::close(fd);
    // A tunnel device has its carrier only while a program holds it open.
    return known && (request.ifr_flags & IFF_UP) && (request.ifr_flags & IFF_RUNNING);
}

void ignoreRoutesWhileDetached(const QString& name) {
    if (!plainName(name)) return;
    for (const char* family : {"ipv4", "ipv6"}) {
        QFile setting(QStringLiteral("/proc/sys/net/%1/conf/%2/ignore_routes_with_linkdown")
                          .arg(QLatin1StringView(family), name));
        // A family whose setting cannot be opened is passed over, and the other one is still set.
        if (setting.open(QIODevice::WriteOnly)) setting.write("1");
    }
}

}  // namespace vesk::tunnel::TunDevice
