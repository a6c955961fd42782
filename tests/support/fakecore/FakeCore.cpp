// A stand-in for the proxy core, for the tunnel service's tests. It is never a
// proxy: it reads its configuration from standard input, attaches to the
// tunnel interface the configuration names (made for its account by the
// service; it has no privilege to make one), and serves canned metrics on the
// configuration's metrics address. What it received, and who it ran as
// (account, capabilities, inherited descriptors, environment), go to the
// folder "received" beside its own program, when that folder exists.
// When a file named like its program with ".fail" added exists, it ends at once
// after reading its configuration, as a core that cannot start.
//
// Two more modes serve the tests themselves:
//   --open-tun-device PROGRAM ARGS...  gives this mount namespace a tunnel
//       device node that every user may open (as most systems have), and,
//       with VESK_FAKE_RESOLVED_FILE set, that file as systemd-resolved's
//       resolver file; then runs PROGRAM; run as root inside `ip netns exec`.
//   --ask SOCKET LINE  sends one request line to the service and prints the
//       answer line.
//   --fake-resolved BUS RECORD  serves org.freedesktop.resolve1 on the bus
//       at that address and writes each call it gets as a line to RECORD
//       ("ready" once it has the name).
#include <QByteArray>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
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
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

void keep(const QString& folder, const char* name, const QByteArray& bytes) {
    if (!QFileInfo(folder).isDir()) return;
    const QByteArray path = QFile::encodeName(folder) + '/' + name;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    [[maybe_unused]] const ssize_t written = ::write(fd, bytes.constData(), bytes.size());
    ::close(fd);
}

QByteArray statusLine(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return {};
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(int(std::strlen(key))).trimmed();
    return {};
}

int openTun(const QByteArray& name) {
    const int fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (fd < 0) return -1;
    struct ifreq request {};
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    std::strncpy(request.ifr_name, name.constData(), IFNAMSIZ - 1);
    if (::ioctl(fd, TUNSETIFF, &request) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Canned measurements: every proxy outbound alive, the later ones faster.
QByteArray metrics(const QJsonObject& config) {
    QJsonObject observatory;
    int index = 0;
    for (const QJsonValue& value : config.value(u"outbounds").toArray()) {
        const QJsonObject outbound = value.toObject();
        const QString protocol = outbound.value(u"protocol").toString();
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

int runCore() {
    const QByteArray fds = inherited();
    const QByteArray input = readAll(0);
    const QString folder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath() +
                           QStringLiteral(".received");
    keep(folder, "config.json", input);
    QByteArray identity =
        "uid=" + QByteArray::number(::getuid()) + "\ncapeff=" + statusLine("CapEff:") +
        "\ncapprm=" + statusLine("CapPrm:") + "\ncapbnd=" + statusLine("CapBnd:") +
        "\ncapamb=" + statusLine("CapAmb:") + "\nnonewprivs=" + statusLine("NoNewPrivs:") +
        "\nfds=" + fds + "\nenv=" + environmentText() + "\n";
    keep(folder, "identity.txt", identity);
    QFile resolver(QStringLiteral("/etc/resolv.conf"));
    if (resolver.open(QIODevice::ReadOnly)) keep(folder, "resolv.conf", resolver.read(65536));
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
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
    const int tun = openTun(name);
    if (tun < 0) {
        std::fputs("fake core: no tunnel interface\n", stderr);
        return 2;
    }
    const int server = listenOn(config.value(u"metrics").toObject().value(u"listen").toString());
    const QByteArray body = metrics(config);
    const QByteArray answer =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
        "Connection: close\r\nContent-Length: " +
        QByteArray::number(body.size()) + "\r\n\r\n" + body;
    for (;;) {
        if (server < 0) {
            ::pause();
            continue;
        }
        const int client = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        char request[4096];
        [[maybe_unused]] const ssize_t got = ::read(client, request, sizeof request);
        [[maybe_unused]] const ssize_t sent = ::write(client, answer.constData(), answer.size());
        ::close(client);
    }
}

int openTunDevice(int argc, char** argv) {
    char folder[] = "/tmp/vesk-tun-XXXXXX";
    if (!::mkdtemp(folder)) return 3;
    if (::mount("tmpfs", folder, "tmpfs", 0, "mode=0755") != 0) return 3;
    const std::string node = std::string(folder) + "/tun";
    if (::mknod(node.c_str(), S_IFCHR | 0666, ::makedev(10, 200)) != 0) return 3;
    ::chmod(node.c_str(), 0666);
    if (::mount(node.c_str(), "/dev/net/tun", nullptr, MS_BIND, nullptr) != 0) return 3;
    // A resolver file as systemd-resolved keeps it, when the test gives one:
    // a /run of this mount namespace's own holds it.
    if (const char* resolved = std::getenv("VESK_FAKE_RESOLVED_FILE")) {
        QFile source(QString::fromLocal8Bit(resolved));
        if (!source.open(QIODevice::ReadOnly)) return 3;
        const QByteArray text = source.readAll();
        if (::mount("tmpfs", "/run", "tmpfs", 0, "mode=0755") != 0) return 3;
        if (::mkdir("/run/systemd", 0755) != 0 || ::mkdir("/run/systemd/resolve", 0755) != 0)
            return 3;
        QFile copy(QStringLiteral("/run/systemd/resolve/resolv.conf"));
        if (!copy.open(QIODevice::WriteOnly) || copy.write(text) != text.size()) return 3;
    }
    ::execv(argv[2], argv + 2);
    (void)argc;
    return 4;
}

int ask(const char* path, const char* line) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    std::strncpy(where.sun_path, path, sizeof where.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) return 5;
    const std::string request = std::string(line) + "\n";
    // A refusing service may close before reading: the answer still waits.
    [[maybe_unused]] const ssize_t sent = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    char c = 0;
    while (::read(fd, &c, 1) == 1 && c != '\n') answer += c;
    std::puts(answer.c_str());
    return 0;
}

// systemd-resolved's link calls, as far as the service uses them.
class FakeResolved : public QDBusVirtualObject {
public:
    explicit FakeResolved(QFile* record) : record_(record) {}

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override {
        QByteArray line = message.member().toUtf8();
        for (const QVariant& argument : message.arguments()) {
            line += ' ';
            if (argument.canConvert<QDBusArgument>()) {
                line += array(argument.value<QDBusArgument>(), message.member());
            } else if (argument.typeId() == QMetaType::Bool) {
                line += argument.toBool() ? "true" : "false";
            } else {
                line += argument.toString().toUtf8();
            }
        }
        record_->write(line + '\n');
        record_->flush();
        bus.send(message.createReply());
        return true;
    }

private:
    // a(iay) as family:address, a(sb) as domain:routing-only.
    static QByteArray array(const QDBusArgument& argument, const QString& member) {
        QByteArray out;
        argument.beginArray();
        while (!argument.atEnd()) {
            argument.beginStructure();
            if (member == u"SetLinkDNS") {
                int family = 0;
                QByteArray bytes;
                argument >> family >> bytes;
                QByteArray text;
                for (const char byte : bytes)
                    text += (text.isEmpty() ? "" : ".") + QByteArray::number(quint8(byte));
                out += QByteArray::number(family) + ':' + text;
            } else {
                QString name;
                bool routing = false;
                argument >> name >> routing;
                out += name.toUtf8() + ':' + (routing ? "true" : "false");
            }
            argument.endStructure();
        }
        argument.endArray();
        return out;
    }

    QFile* record_;
};

int fakeResolved(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QFile record(QString::fromLocal8Bit(argv[3]));
    if (!record.open(QIODevice::WriteOnly | QIODevice::Append)) return 6;
    QDBusConnection bus =
        QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[2]), QStringLiteral("bus"));
    FakeResolved resolved(&record);
    if (!bus.registerVirtualObject(QStringLiteral("/org/freedesktop/resolve1"), &resolved) ||
        !bus.registerService(QStringLiteral("org.freedesktop.resolve1")))
        return 7;
    record.write("ready\n");
    record.flush();
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--fake-resolved") == 0) return fakeResolved(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "--open-tun-device") == 0)
        return openTunDevice(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--ask") == 0) return ask(argv[2], argv[3]);
    return runCore();
}
