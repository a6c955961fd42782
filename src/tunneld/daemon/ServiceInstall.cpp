#include "ServiceInstall.h"

#include "Descriptor.h"
#include "system/SystemCommand.h"

#include "CoreAccount.h"
#include "CoreLauncher.h"
#include "RunningService.h"
#include "network/ResolverLink.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace vesk::tunnel::ServiceInstall {

using namespace Qt::StringLiterals;

namespace {

bool writeRootFile(const QString& path, const QByteArray& bytes, QFileDevice::Permissions mode) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.setPermissions(mode);
    if (file.write(bytes) != bytes.size()) return false;
    return file.commit();
}

constexpr QFileDevice::Permissions readable = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ReadGroup | QFileDevice::ReadOther;
constexpr QFileDevice::Permissions runnable =
    readable | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;

// Whether `path` is a folder root alone may change, and no link: nothing
// the program is copied into may lead elsewhere or be swapped by someone
// else. A missing one passes unless it must be there; a present one is
// given mode 0755 when `settle` is set.
bool rootFolder(const QString& path, bool settle = false) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0) return errno == ENOENT && !settle;
    if (!S_ISDIR(st.st_mode) || st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return false;
    if (!settle) return true;
    const quelt::Descriptor fd(
        ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return fd && ::fstat(fd.get(), &st) == 0 && st.st_uid == 0 && ::fchmod(fd.get(), 0755) == 0;
}

bool systemctl(const QStringList& arguments) {
    for (const char* path : {"/usr/bin/systemctl", "/bin/systemctl"}) {
        if (!QFileInfo::exists(QString::fromLatin1(path))) continue;
        return SystemCommand::run(QString::fromLatin1(path), arguments, 30000).has_value();
    }
    return false;
}

}  // namespace

QString installedProgram() {
    return quelt::TunnelWire::installFolder.toString() + u"/vesk-tunneld"_s;
}
QString socketUnitPath() {
    return u"/etc/systemd/system/vesk-tunneld.socket"_s;
}
QString serviceUnitPath() {
    return u"/etc/systemd/system/vesk-tunneld.service"_s;
}
QString bootUnitPath() {
    return u"/etc/systemd/system/vesk-tunneld-boot.service"_s;
}
QString defaultSocket() {
    return u"/run/vesk/tunnel.sock"_s;
}
QString defaultStateFolder() {
    return u"/var/lib/vesk"_s;
}

namespace {

// What the service and its boot step share: no privilege gained, a
// read-only system apart from the state folder, no device, no setting of
// the kernel's, only the sockets of the application, of the core's
// connections and of the kernel's routing and firewall, and the system
// calls of an ordinary service.
QString sandbox() {
    return u"NoNewPrivileges=yes\n"
           // Read-only everywhere but the state folder (systemd makes it
           // writable); the core is a root-owned program outside /home.
           "ProtectSystem=strict\n"
           "ProtectHome=yes\n"
           "PrivateTmp=yes\n"
           "PrivateMounts=yes\n"
           "DevicePolicy=closed\n"
           // No setting of the kernel's is written: the routes through the
           // tunnel go by next hops that the kernel drops with its holder.
           "ProtectKernelTunables=yes\n"
           "ProtectKernelModules=yes\n"
           "ProtectKernelLogs=yes\n"
           "ProtectControlGroups=yes\n"
           "ProtectClock=yes\n"
           "ProtectHostname=yes\n"
           "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6 AF_NETLINK\n"
           "RestrictNamespaces=yes\n"
           "RestrictRealtime=yes\n"
           "RestrictSUIDSGID=yes\n"
           "LockPersonality=yes\n"
           // Neither the service nor the core (a Go program) writes code.
           "MemoryDenyWriteExecute=yes\n"
           "SystemCallArchitectures=native\n"
           "SystemCallFilter=@system-service\n"
           "SystemCallErrorNumber=EPERM\n"
           "StateDirectory=vesk\n"
           "StateDirectoryMode=0700\n"
           "UMask=0077\n"_s;
}

}  // namespace

QString serviceUnit(const QString& core, uid_t user) {
    // systemd splits ExecStart at blanks and expands "%" and "$": a path with
    // any of them is refused before this point.
    return u"[Unit]\n"
           "Description=Vesk tunnel service\n"
           "Requires=vesk-tunneld.socket\n"
           // The core needs the network; a kept-on tunnel is closed before
           // it by the boot step.
           "After=network.target vesk-tunneld-boot.service\n"
           "\n"
           "[Service]\n"
           // The core's resolver file, made before the service's own mounts
           // are set up (each command gets them anew), so that the bind
           // below has it to hold where systemd-resolved runs.
           "ExecStartPre=%1 --prepare-resolver --state %4\n"
           "ExecStart=%1 --core %2 --allow-uid %3\n"
           "Restart=on-failure\n"
           // Network administration for the routes and the tunnel; changing
           // ids and dropping capabilities to start the core as its own
           // account without any; signals to that account's core. No mount
           // and no namespace: the core's resolver file is the unit's bind.
           "CapabilityBoundingSet=CAP_NET_ADMIN CAP_SETUID CAP_SETGID CAP_SETPCAP CAP_KILL\n"
           "DeviceAllow=/dev/net/tun rw\n"
           // Where resolved runs, its stub file (which /etc/resolv.conf
           // names) is, for the service and the core, the file of the
           // network's own servers: the core's lookups of entrance names
           // never come back to it through the tunnel.
           "BindReadOnlyPaths=-%5:%6\n"_s.arg(
               installedProgram(), core, QString::number(user), defaultStateFolder(),
               ResolverLink::coreFile(defaultStateFolder()), ResolverLink::stubFile()) +
           sandbox() +
           u"\n"
           "[Install]\n"
           "WantedBy=multi-user.target\n"_s;
}

QString bootUnit() {
    return u"[Unit]\n"
           "Description=Vesk tunnel closed from boot\n"
           // Early, before the network: none of the usual dependencies on
           // the system being up, only on the state folder's file system.
           "DefaultDependencies=no\n"
           // After the firewall's own loading, whose ruleset file begins by
           // flushing the whole ruleset, and before any network comes up.
           "After=local-fs.target nftables.service firewalld.service\n"
           "Before=network-pre.target shutdown.target\n"
           "Wants=network-pre.target\n"
           "Conflicts=shutdown.target\n"
           "\n"
           "[Service]\n"
           "Type=oneshot\n"
           "ExecStart=%1 --close-kept --state %2\n"
           // Only the firewall and the routes are written.
           "CapabilityBoundingSet=CAP_NET_ADMIN\n"_s.arg(installedProgram(), defaultStateFolder()) +
           sandbox() +
           u"\n"
           "[Install]\n"
           "WantedBy=sysinit.target\n"_s;
}

QString socketUnit() {
    return u"[Unit]\n"
           "Description=Vesk tunnel service socket\n"
           "\n"
           "[Socket]\n"
           "ListenStream=%1\n"
           "SocketMode=0666\n"
           "DirectoryMode=0755\n"
           "\n"
           "[Install]\n"
           "WantedBy=sockets.target\n"_s.arg(defaultSocket());
}

bool matches(const QByteArray& bytes, const QString& sha256) {
    const QByteArray expected = sha256.toLatin1().toLower();
    return expected.size() == 64 &&
           QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() == expected;
}

std::variant<QString, Result> coreProgram(const QString& core) {
    if (!CoreLauncher::foundProgram(core)) return coreMissing;
    const std::optional<QString> program = CoreLauncher::checkedProgram(core);
    if (!program) return coreUnsafe;
    for (QChar c : *program)
        if (c.isSpace() || c == u'%' || c == u'$' || c == u'\\' || c == u'"' || c == u'\'')
            return coreUnsafe;
    // The service sees no home folder.
    for (QStringView hidden : {u"/home/", u"/root/", u"/run/user/"})
        if (program->startsWith(hidden)) return coreUnsafe;
    return *program;
}

Result install(const QString& core, uid_t user, const QString& sha256) {
    if (::geteuid() != 0) return notRoot;

    const std::variant<QString, Result> checked = coreProgram(core);
    if (const Result* refused = std::get_if<Result>(&checked)) return *refused;
    const QString* program = std::get_if<QString>(&checked);

    const QString self = QFileInfo(u"/proc/self/exe"_s).canonicalFilePath();
    QFile source(self);
    const QString folder = QFileInfo(installedProgram()).absolutePath();
    if (!rootFolder(QFileInfo(folder).absolutePath()) || !rootFolder(folder)) return folderUnsafe;
    QDir().mkpath(folder);
    if (!rootFolder(folder, true)) return folderUnsafe;
    if (!source.open(QIODevice::ReadOnly)) return copyFailed;
    const QByteArray bytes = source.readAll();
    if (!matches(bytes, sha256)) return programMismatch;
    if (self != installedProgram() && !writeRootFile(installedProgram(), bytes, runnable))
        return copyFailed;

    // The core's own account, made here where the system is writable.
    if (!CoreAccount::ensure(CoreAccount::standardName())) return copyFailed;

    if (!QFileInfo::exists(u"/run/systemd/system"_s)) return installed;
    if (!writeRootFile(serviceUnitPath(), serviceUnit(*program, user).toUtf8(), readable) ||
        !writeRootFile(socketUnitPath(), socketUnit().toUtf8(), readable) ||
        !writeRootFile(bootUnitPath(), bootUnit().toUtf8(), readable))
        return systemdFailed;
    // The service itself starts with the system too: a kept-on tunnel comes
    // back after a reboot without the application.
    if (!systemctl({u"daemon-reload"_s}) ||
        !systemctl({u"enable"_s, u"--now"_s, u"vesk-tunneld.socket"_s}) ||
        !systemctl({u"enable"_s, u"vesk-tunneld.service"_s}) ||
        !systemctl({u"enable"_s, u"vesk-tunneld-boot.service"_s}))
        return systemdFailed;
    // A service of an older version still running makes way for this one.
    // Its tunnel is to come back on the new one (a kept-on one by itself,
    // any other by the application's restart of it): it is stopped as for
    // a restart first, so that its lock stands through the change.
    if (RunningService::stopForRestart(defaultSocket()))
        qInfo("the running service's tunnel is held closed until its restart");
    systemctl({u"try-restart"_s, u"vesk-tunneld.service"_s});
    return installed;
}

}  // namespace vesk::tunnel::ServiceInstall
