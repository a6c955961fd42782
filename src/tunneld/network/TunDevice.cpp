#include "TunDevice.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstring>
#include <optional>

namespace vesk::tunnel::TunDevice {

using namespace Qt::StringLiterals;

namespace {

bool plainName(const QString& name) {
    return !name.isEmpty() && name.size() < IFNAMSIZ && !name.contains(u'/') && name != u"." &&
           name != u"..";
}

}  // namespace

bool exists(const QString& name) {
    return plainName(name) && ::if_nametoindex(name.toUtf8().constData()) != 0;
}

bool madeFor(const QByteArray& linkJson, uid_t owner) {
    const QJsonArray links = QJsonDocument::fromJson(linkJson).array();
    if (links.size() != 1) return false;
    const QJsonObject info = links.first().toObject().value(u"linkinfo").toObject();
    const QJsonObject data = info.value(u"info_data").toObject();
    if (info.value(u"info_kind") != u"tun"_s || data.value(u"type") != u"tun"_s ||
        data.value(u"persist") != true)
        return false;
    // ip names the owner by account name when it has one, else by number.
    const QJsonValue user = data.value(u"user");
    if (user.isDouble()) return user.toInteger(-1) == qint64(owner);
    const QString text = user.toString();
    if (text.isEmpty()) return false;
    if (text == QString::number(owner)) return true;
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    const QByteArray name = text.toUtf8();
    return ::getpwnam_r(name.constData(), &entry, buffer, sizeof buffer, &found) == 0 && found &&
           found->pw_uid == owner;
}

namespace {

// The link's flags; none when there is no link of that name.
std::optional<short> flagsOf(const QString& name) {
    if (!plainName(name)) return std::nullopt;
    const quelt::Descriptor fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd) return std::nullopt;
    struct ifreq request {};
    const QByteArray bytes = name.toUtf8();
    std::memcpy(request.ifr_name, bytes.constData(), size_t(bytes.size()));
    if (::ioctl(fd.get(), SIOCGIFFLAGS, &request) != 0) return std::nullopt;
    return request.ifr_flags;
}

}  // namespace

bool attached(const QString& name) {
    const std::optional<short> flags = flagsOf(name);
    // A tunnel device has its carrier only while a program holds it open.
    return flags && (*flags & IFF_UP) && (*flags & IFF_RUNNING);
}

bool up(const QString& name) {
    const std::optional<short> flags = flagsOf(name);
    return flags && (*flags & IFF_UP);
}

quelt::Descriptor openDescriptor(const QString& name) {
    if (!plainName(name)) return {};
    quelt::Descriptor fd(::open("/dev/net/tun", O_RDWR | O_CLOEXEC));
    if (!fd) return {};
    struct ifreq request {};
    // The kind the interface was made with (`ip tuntap` makes it without
    // packet information), as the core reads it.
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    const QByteArray bytes = name.toUtf8();
    std::memcpy(request.ifr_name, bytes.constData(), size_t(bytes.size()));
    if (::ioctl(fd.get(), TUNSETIFF, &request) != 0) return {};
    return fd;
}

}  // namespace vesk::tunnel::TunDevice
