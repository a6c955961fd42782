// The mount namespace a test runs the service or systemd-networkd in, made
// as the test asks: a tunnel device node anyone may open, a resolver file as
// systemd-resolved keeps it, a unit's own preparation, nft or its library
// replaced; then the program is run in it.
#include "FakeCore.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>

#include <dlfcn.h>
#include <link.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <string>
#include <vector>

namespace vesk::fakecore {
namespace {

// What systemd does with the unit before its main command: runs the
// ExecStartPre command, then binds the BindReadOnlyPaths ("-" before a
// source that may be missing).
bool applyUnit(const char* path) {
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (!line.startsWith("ExecStartPre=")) continue;
        const QList<QByteArray> words = line.mid(13).split(' ');
        std::vector<char*> arguments;
        for (const QByteArray& word : words) arguments.push_back(const_cast<char*>(word.data()));
        arguments.push_back(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            ::execv(arguments[0], arguments.data());
            ::_exit(127);
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0)
            return false;
    }
    for (const QByteArray& line : lines) {
        if (!line.startsWith("BindReadOnlyPaths=")) continue;
        for (QByteArray entry : line.mid(18).split(' ')) {
            const bool optional = entry.startsWith('-');
            if (optional) entry.remove(0, 1);
            const QList<QByteArray> ends = entry.split(':');
            if (ends.size() != 2) return false;
            if (!QFileInfo::exists(QFile::decodeName(ends.at(0)))) {
                if (optional) continue;
                return false;
            }
            if (::mount(ends.at(0).constData(), ends.at(1).constData(), nullptr, MS_BIND,
                        nullptr) != 0 ||
                ::mount(nullptr, ends.at(1).constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                        nullptr) != 0)
                return false;
        }
    }
    return true;
}

bool copyFile(const QString& from, const QString& to, QFileDevice::Permissions permissions) {
    return QFile::copy(from, to) && QFile::setPermissions(to, permissions);
}

// The system's nftables library replaced by `library` in this mount
// namespace, and nft, which the service runs, given a copy of the system's
// library under a folder of `folder` (a tmpfs of root's), its runs written
// to `record` when one is named.
bool nftablesLibraryReplaced(const char* folder, const char* library, const char* record) {
    void* loaded = ::dlopen("libnftables.so.1", RTLD_NOW | RTLD_LOCAL);
    link_map* map = nullptr;
    if (!loaded || ::dlinfo(loaded, RTLD_DI_LINKMAP, &map) != 0 || !map) return false;
    const QString system = QFileInfo(QFile::decodeName(map->l_name)).canonicalFilePath();
    const QString nft = QFileInfo(QStringLiteral("/usr/sbin/nft")).canonicalFilePath();
    if (system.isEmpty() || nft.isEmpty()) return false;
    const QString base = QFile::decodeName(folder);
    const QFileDevice::Permissions all = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                         QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                         QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                         QFileDevice::ExeOther;
    if (!QDir().mkpath(base + QStringLiteral("/lib")) ||
        !copyFile(system, base + QStringLiteral("/lib/libnftables.so.1"), all) ||
        !copyFile(nft, base + QStringLiteral("/nft-system"), all))
        return false;
    QByteArray script = "#!/bin/sh\n";
    if (record) script += "echo \"$*\" >> '" + QByteArray(record) + "'\n";
    script += "LD_LIBRARY_PATH='" + QByteArray(folder) + "/lib' exec '" + QByteArray(folder) +
              "/nft-system' \"$@\"\n";
    QFile wrapper(base + QStringLiteral("/nft"));
    if (!wrapper.open(QIODevice::WriteOnly) || wrapper.write(script) != script.size()) return false;
    wrapper.close();
    const QByteArray wrapperPath = QFile::encodeName(wrapper.fileName());
    return QFile::setPermissions(wrapper.fileName(), all) &&
           ::mount(library, QFile::encodeName(system).constData(), nullptr, MS_BIND, nullptr) ==
               0 &&
           ::mount(wrapperPath.constData(), QFile::encodeName(nft).constData(), nullptr, MS_BIND,
                   nullptr) == 0;
}

}  // namespace

int openTunDevice(int argc, char** argv) {
    char folder[] = "/tmp/vesk-tun-XXXXXX";
    if (!::mkdtemp(folder)) return 3;
    if (::mount("tmpfs", folder, "tmpfs", 0, "mode=0755") != 0) return 3;
    const std::string node = std::string(folder) + "/tun";
    if (::mknod(node.c_str(), S_IFCHR | 0666, ::makedev(10, 200)) != 0) return 3;
    ::chmod(node.c_str(), 0666);
    if (::mount(node.c_str(), "/dev/net/tun", nullptr, MS_BIND, nullptr) != 0) return 3;
    if (const char* library = std::getenv("VESK_FAKE_NFTABLES_LIBRARY");
        library && !nftablesLibraryReplaced(folder, library, std::getenv("VESK_FAKE_NFT_RECORD")))
        return 3;
    if (std::getenv("VESK_FAKE_NFT_FAILS")) {
        for (const char* nft : {"/usr/sbin/nft", "/sbin/nft"})
            if (::access(nft, F_OK) == 0 &&
                ::mount("/bin/false", nft, nullptr, MS_BIND, nullptr) != 0)
                return 3;
    }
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
        const QByteArray stubText = "nameserver 127.0.0.53\noptions edns0 trust-ad\n";
        QFile stub(QStringLiteral("/run/systemd/resolve/stub-resolv.conf"));
        if (!stub.open(QIODevice::WriteOnly) || stub.write(stubText) != stubText.size()) return 3;
        stub.close();
        if (const char* unit = std::getenv("VESK_FAKE_UNIT"); unit && !applyUnit(unit)) return 3;
        // The system's resolver file names the stub file, as where resolved runs.
        if (::mount("/run/systemd/resolve/stub-resolv.conf", "/etc/resolv.conf", nullptr, MS_BIND,
                    nullptr) != 0)
            return 3;
    }
    ::execv(argv[2], argv + 2);
    (void)argc;
    return 4;
}

int networkd(char** argv) {
    QFile network(QString::fromLocal8Bit(argv[3]));
    if (!network.open(QIODevice::ReadOnly)) return 3;
    const QByteArray text = network.readAll();
    // A read-only /sys tells networkd that no udev will announce the links.
    if (::mount(nullptr, "/sys", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) return 3;
    if (::mount("tmpfs", "/run/systemd", "tmpfs", 0, "mode=0755") != 0) return 3;
    if (::mkdir("/run/systemd/network", 0755) != 0 || ::mkdir("/run/systemd/netif", 0755) != 0)
        return 3;
    QFile copy(QStringLiteral("/run/systemd/network/50-test.network"));
    if (!copy.open(QIODevice::WriteOnly) || copy.write(text) != text.size()) return 3;
    copy.close();
    if (const passwd* account = ::getpwnam("systemd-network"))
        if (::chown("/run/systemd/netif", account->pw_uid, account->pw_gid) != 0) return 3;
    ::execl(argv[2], argv[2], static_cast<char*>(nullptr));
    return 4;
}

}  // namespace vesk::fakecore
