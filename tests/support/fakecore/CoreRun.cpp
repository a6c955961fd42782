// The stand-in core's own run: what it was given and who it runs as, kept in
// its "received" folder; the tunnel device it was handed; its canned metrics
// on the configuration's address; the destinations of the packets it reads.
#include "FakeCore.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vesk::fakecore {
namespace {

QByteArray readAll(int fd) {
    QByteArray out;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        out.append(buffer, n);
    }
    return out;
}

// Records only when the folder already exists; otherwise it silently does nothing, so a run
// without the folder leaves no trace. A file is replaced on each call unless append is set, and is
// created for its owner alone.
void keep(const QString& folder, const char* name, const QByteArray& bytes, bool append = false) {
    if (!QFileInfo(folder).isDir()) return;
    const QByteArray path = QFile::encodeName(folder) + '/' + name;
    const int fd = ::open(path.constData(),
                          O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0600);
    if (fd < 0) return;
    [[maybe_unused]] const ssize_t written = ::write(fd, bytes.constData(), bytes.size());
    ::close(fd);
}

QByteArray statusLine(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return {};
    // The key carries its colon, so "CapEff:" cuts the label off and trimming drops the tab after
    // it. A missing line gives empty text.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(int(std::strlen(key))).trimmed();
    return {};
}

// The descriptor the service handed over, when it is the tunnel device of
// that name, as the real core checks it; -1 otherwise. Without one, the
// device opened here, as the real core does then.
int handedTun(const QByteArray& name) {
    const char* text = std::getenv("xray.tun.fd");
    if (!text) {
        const int own = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
        struct ifreq request {};
        request.ifr_flags = IFF_TUN | IFF_NO_PI;
        // Copies at most IFNAMSIZ - 1 bytes into a zeroed struct, so the name stays terminated; a
        // longer one is cut.
        std::strncpy(request.ifr_name, name.constData(), IFNAMSIZ - 1);
        if (own < 0 || ::ioctl(own, TUNSETIFF, &request) != 0) return -1;
        ::fcntl(own, F_SETFL, ::fcntl(own, F_GETFL) | O_NONBLOCK);
        return own;
    }
    bool ok = false;
    const int fd = QByteArray(text).toInt(&ok);
    // Descriptors 0 to 2 are the standard streams, so a number below 3 cannot be a handed-over
    // device.
    if (!ok || fd < 3) return -1;
    struct ifreq request {};
    // The kernel answers this only for a tunnel descriptor attached to an interface, which rules
    // out ordinary files and sockets.
    if (::ioctl(fd, TUNGETIFF, &request) != 0) return -1;
    // IFF_NO_PI matters as much as the type: without it each packet would start with a four-byte
    // prefix and destinationOf would read the wrong offsets.
    if ((request.ifr_flags & (IFF_TUN | IFF_NO_PI)) != (IFF_TUN | IFF_NO_PI) ||
        name != request.ifr_name)
        return -1;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

// The destination of an IP packet, as text.
QByteArray destinationOf(const char* packet, ssize_t size) {
    // The version is the high half of the first byte: 0x45 gives 4, 0x60 gives 6. The destination
    // sits at byte 16 of a 20-byte IPv4 header and at byte 24 of a 40-byte IPv6 one. Anything
    // shorter or of another version leaves the text empty.
    char text[INET6_ADDRSTRLEN] = {};
    if (size >= 20 && (packet[0] >> 4) == 4)
        ::inet_ntop(AF_INET, packet + 16, text, sizeof text);
    else if (size >= 40 && ((packet[0] >> 4) & 0xf) == 6)
        ::inet_ntop(AF_INET6, packet + 24, text, sizeof text);
    return text;
}

// Canned measurements: every proxy outbound alive, the later ones faster.
QByteArray metrics(const QJsonObject& config) {
    QJsonObject observatory;
    int index = 0;
    for (const QJsonValue& value : config.value(u"outbounds").toArray()) {
        const QJsonObject outbound = value.toObject();
        const QString protocol = outbound.value(u"protocol").toString();
        // Skipped outbounds do not advance index, so the delays run 300, 200, 100 over the proxies
        // alone, wherever the others stand in the list.
        if (protocol == u"freedom" || protocol == u"blackhole" || protocol == u"dns") continue;
        const QString tag = outbound.value(u"tag").toString();
        observatory.insert(tag, QJsonObject{{QStringLiteral("alive"), true},
                                            {QStringLiteral("delay"), 300 - 100 * index},
                                            {QStringLiteral("outbound_tag"), tag}});
        ++index;
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("observatory"), observatory}})
        .toJson(QJsonDocument::Compact);
}

int listenOn(const QString& address) {
    const qsizetype colon = address.lastIndexOf(u':');
    if (colon < 0) return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(quint16(address.mid(colon + 1).toUInt()));
    ::inet_pton(AF_INET, address.left(colon).toLatin1().constData(), &where.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || ::listen(fd, 8) != 0)
        return -1;
    return fd;
}

// The descriptors it was started with beyond the standard three.
QByteArray inherited() {
    QByteArray out;
    // F_GETFD fails on a number that is not open, so the result lists just the open ones, as in
    // "3,5".
    for (int fd = 3; fd < 4096; ++fd)
        if (::fcntl(fd, F_GETFD) >= 0) out += (out.isEmpty() ? "" : ",") + QByteArray::number(fd);
    return out;
}

QByteArray environmentText() {
    QByteArray out;
    for (char** entry = environ; *entry; ++entry)
        out += (out.isEmpty() ? "" : ";") + QByteArray(*entry);
    return out;
}

}  // namespace

int runCore() {
    // Has to come first: a file opened earlier would be counted as inherited.
    const QByteArray fds = inherited();
    // Blocks until the writer closes its end of standard input.
    const QByteArray input = readAll(0);
    const QString folder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath() +
                           QStringLiteral(".received");
    keep(folder, "config.json", input);
    QByteArray identity =
        "uid=" + QByteArray::number(::getuid()) + "\ncapeff=" + statusLine("CapEff:") +
        "\ncapprm=" + statusLine("CapPrm:") + "\ncapinh=" + statusLine("CapInh:") +
        "\ncapbnd=" + statusLine("CapBnd:") + "\ncapamb=" + statusLine("CapAmb:") +
        "\nnonewprivs=" + statusLine("NoNewPrivs:") + "\nfds=" + fds +
        "\nenv=" + environmentText() + "\n";
    keep(folder, "identity.txt", identity);
    QFile resolver(QStringLiteral("/etc/resolv.conf"));
    if (resolver.open(QIODevice::ReadOnly)) keep(folder, "resolv.conf", resolver.read(65536));
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    // Checked after the records are kept, so a run told to fail still shows what it was given.
    if (QFileInfo::exists(exe + QStringLiteral(".fail"))) {
        std::fputs("fake core: told to fail\n", stderr);
        return 1;
    }

    const QJsonObject config = QJsonDocument::fromJson(input).object();
    const QByteArray name = config.value(u"inbounds")
                                .toArray()
                                .first()
                                .toObject()
                                .value(u"settings")
                                .toObject()
                                .value(u"name")
                                .toString()
                                .toUtf8();
    const int tun = handedTun(name);
    if (tun < 0) {
        std::fputs("fake core: no tunnel descriptor\n", stderr);
        return 2;
    }
    keep(folder, "attempts.txt", tryEverything(tun, name));
    // With the mute marker the core still reads the tunnel but listens nowhere, so its metrics
    // cannot be reached.
    const int server =
        QFileInfo::exists(exe + QStringLiteral(".mute"))
            ? -1
            : listenOn(config.value(u"metrics").toObject().value(u"listen").toString());
    const QByteArray body = metrics(config);
    const QByteArray answer =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
        "Connection: close\r\nContent-Length: " +
        QByteArray::number(body.size()) + "\r\n\r\n" + body;
    int packets = 0;
    for (;;) {
        pollfd waiting[2] = {{tun, POLLIN, 0}, {server, POLLIN, 0}};
        // Without a server only the first entry is polled, as the second holds -1. An interrupted
        // poll just starts over.
        if (::poll(waiting, server < 0 ? 1 : 2, -1) < 0) continue;
        if (waiting[0].revents & POLLIN) {
            char packet[65536];
            // One read takes one whole packet from a tunnel device. Reading goes on after the log
            // is full, so the device's queue keeps draining.
            const ssize_t got = ::read(tun, packet, sizeof packet);
            // A few hundred destinations tell the tests all they ask.
            if (got > 0 && packets < 500) {
                ++packets;
                keep(folder, "packets.txt", destinationOf(packet, got) + '\n', true);
            }
        }
        if (server < 0 || !(waiting[1].revents & POLLIN)) continue;
        const int client = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        char request[4096];
        // The request is read but not looked at: whatever path is asked for, the answer is the
        // same.
        [[maybe_unused]] const ssize_t got = ::read(client, request, sizeof request);
        [[maybe_unused]] const ssize_t sent = ::write(client, answer.constData(), answer.size());
        ::close(client);
    }
}

}  // namespace vesk::fakecore
