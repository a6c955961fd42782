#include "CoreLauncher.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <linux/close_range.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vesk::tunnel {

using namespace Qt::StringLiterals;

std::optional<CoreUser> CoreUser::named(const QString& name) {
    const QByteArray bytes = name.toUtf8();
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwnam_r(bytes.constData(), &entry, buffer, sizeof buffer, &found) != 0 || !found)
        return std::nullopt;
    if (found->pw_uid == 0 || found->pw_gid == 0) return std::nullopt;
    return CoreUser{found->pw_uid, found->pw_gid};
}

namespace CoreLauncher {

namespace {

bool ownedByRootOnly(const QByteArray& path, bool wantFile) {
    struct stat st {};
    if (::stat(path.constData(), &st) != 0) return false;
    if (wantFile ? !S_ISREG(st.st_mode) : !S_ISDIR(st.st_mode)) return false;
    if (st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return false;
    // Everyone must be able to run it: the core runs unprivileged.
    return !wantFile || (st.st_mode & S_IXOTH) != 0;
}

// Runs in the forked child before exec: only system calls, no allocation.
void dropPrivileges(uid_t uid, gid_t gid, pid_t service, const char* resolverFile) {
    if (resolverFile) {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(resolverFile, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
            ::_exit(126);
    }
    // Nothing the service holds open reaches the core: every descriptor but
    // the three standard ones closes at the exec (QProcess still needs its
    // own until then).
    if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) != 0) {
        for (int fd = 3; fd < 65536; ++fd) {
            const int flags = ::fcntl(fd, F_GETFD);
            if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
        }
    }
    // Network administration and nothing else: the core attaches to the
    // interface the service made for its account, but the tunnel inbound
    // still sets the link's MTU and brings it up over netlink, which the
    // kernel allows only with it. Its traffic is known by its account.
    for (int cap = 0; cap < 64; ++cap)
        if (cap != CAP_NET_ADMIN) ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0) ::_exit(126);
    if (::prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) != 0) ::_exit(126);
    if (::setresuid(uid, uid, uid) != 0) ::_exit(126);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    data[0].effective = data[0].permitted = data[0].inheritable = 1u << CAP_NET_ADMIN;
    if (::syscall(SYS_capset, &header, data) != 0) ::_exit(126);
    if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, CAP_NET_ADMIN, 0, 0) != 0) ::_exit(126);
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) ::_exit(126);

    // Changing the ids cleared the parent-death signal; set it now, and give
    // up when the service is already gone.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0) ::_exit(126);
    if (::getppid() != service) ::_exit(126);
}

}  // namespace

std::optional<QString> checkedProgram(const QString& core) {
    QString path = core;
    if (!path.startsWith(u'/')) {
        if (path.isEmpty() || path.contains(u'/')) return std::nullopt;
        path.clear();
        for (const char* folder : {"/usr/local/bin/", "/usr/bin/", "/bin/"}) {
            const QString candidate = QString::fromLatin1(folder) + core;
            if (QFileInfo::exists(candidate)) {
                path = candidate;
                break;
            }
        }
        if (path.isEmpty()) return std::nullopt;
    }
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty()) return std::nullopt;
    if (!ownedByRootOnly(QFile::encodeName(canonical), true)) return std::nullopt;
    if (!ownedByRootOnly(QFile::encodeName(QFileInfo(canonical).absolutePath()), false))
        return std::nullopt;
    return canonical;
}

QStringList arguments() {
    return {u"run"_s, u"-config"_s, u"stdin:"_s, u"-format"_s, u"json"_s};
}

QProcess* start(const QString& program, const CoreUser& user, const QByteArray& config,
                QObject* parent, const QString& resolverFile) {
    auto* process = new QProcess(parent);
    QProcessEnvironment environment;
    environment.insert(u"PATH"_s, u"/usr/bin:/bin"_s);
    process->setProcessEnvironment(environment);
    process->setWorkingDirectory(u"/"_s);
    // The core's own output may name sites and addresses: it is not kept.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    const uid_t uid = user.uid;
    const gid_t gid = user.gid;
    const pid_t service = ::getpid();
    const QByteArray resolver = QFile::encodeName(resolverFile);
    process->setChildProcessModifier([uid, gid, service, resolver] {
        dropPrivileges(uid, gid, service, resolver.isEmpty() ? nullptr : resolver.constData());
    });
    QObject::connect(process, &QProcess::started, process, [process, config] {
        process->write(config);
        process->closeWriteChannel();
    });
    process->start(program, arguments());
    return process;
}

}  // namespace CoreLauncher

}  // namespace vesk::tunnel
