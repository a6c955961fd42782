#include "CoreLauncher.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <fcntl.h>
#include <grp.h>
#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/close_range.h>
#include <linux/filter.h>
#include <linux/if_tun.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <cerrno>
#include <cstddef>

namespace vesk::tunnel {

using namespace Qt::StringLiterals;

namespace CoreLauncher {

namespace {

#if defined(__x86_64__)
constexpr quint32 nativeArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr quint32 nativeArch = AUDIT_ARCH_AARCH64;
#elif defined(__i386__)
constexpr quint32 nativeArch = AUDIT_ARCH_I386;
#elif defined(__riscv) && __riscv_xlen == 64
constexpr quint32 nativeArch = AUDIT_ARCH_RISCV64;
#elif defined(__powerpc64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr quint32 nativeArch = AUDIT_ARCH_PPC64LE;
#elif defined(__s390x__)
constexpr quint32 nativeArch = AUDIT_ARCH_S390X;
#elif defined(__arm__)
constexpr quint32 nativeArch = AUDIT_ARCH_ARM;
#else
#error "the core's system call filter needs this architecture's audit number"
#endif

// The kernel reads an ioctl's request as 32 bits: only those are compared.
constexpr quint32 requestOffset =
    offsetof(seccomp_data, args[1]) + (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 4 : 0);
// A clone's flags: the first argument, the second where the architecture
// puts the stack first. The namespace flags all lie in the lower 32 bits.
#if defined(__s390x__)
constexpr quint32 cloneFlagsOffset =
    offsetof(seccomp_data, args[1]) + (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 4 : 0);
#else
constexpr quint32 cloneFlagsOffset =
    offsetof(seccomp_data, args[0]) + (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 4 : 0);
#endif
constexpr quint32 newNamespaces = CLONE_NEWNS | CLONE_NEWCGROUP | CLONE_NEWUTS | CLONE_NEWIPC |
                                  CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET;

// The tunnel device's requests that need no privilege from whoever holds
// it, and change what the device is: who owns it, whether it outlives its
// holder, its kind, index and carrier, or which device the descriptor is.
constexpr quint32 deviceChanges[] = {
    TUNSETIFF,  TUNSETPERSIST, TUNSETOWNER,   TUNSETGROUP,
    TUNSETLINK, TUNSETQUEUE,   TUNSETIFINDEX, TUNSETCARRIER,
};
constexpr unsigned short refusals = sizeof deviceChanges / sizeof deviceChanges[0];

// Allows every system call but those requests, and every other
// architecture's calls (which the core, a native program, never makes).
// No namespace of its own either, where an account of its own would have
// every capability over its own network and could reach past the
// firewall's account match: unshare and setns are refused, so is a clone
// with a namespace flag, and clone3, whose flags lie in memory the filter
// cannot read, is not there (callers fall back to clone).
struct CoreFilter {
    sock_filter code[15 + refusals];

    constexpr CoreFilter() : code{} {
        unsigned short at = 0;
        const unsigned short deny = sizeof code / sizeof code[0] - 1;
        const unsigned short missing = deny - 1;
        const unsigned short allow = deny - 2;
        const auto jump = [&at](unsigned short target) { return quint8(target - at - 1); };
        code[at++] = BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch));
        code[at] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nativeArch, 0, jump(deny));
        ++at;
        code[at++] = BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr));
#if defined(__x86_64__)
        // The x32 numbers share the native architecture's audit number.
        code[at] = BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000u, jump(deny), 0);
#else
        code[at] = BPF_JUMP(BPF_JMP | BPF_JA, 0, 0, 0);
#endif
        ++at;
        code[at] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, quint32(SYS_unshare), jump(deny), 0);
        ++at;
        code[at] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, quint32(SYS_setns), jump(deny), 0);
        ++at;
        code[at] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, quint32(__NR_clone3), jump(missing), 0);
        ++at;
        const unsigned short ioctlCheck = at + 3;
        code[at] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, quint32(SYS_clone), 0, jump(ioctlCheck));
        ++at;
        code[at++] = BPF_STMT(BPF_LD | BPF_W | BPF_ABS, cloneFlagsOffset);
        code[at] = BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, newNamespaces, jump(deny), jump(allow));
        ++at;
        code[at] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, quint32(SYS_ioctl), 0, jump(allow));
        ++at;
        code[at++] = BPF_STMT(BPF_LD | BPF_W | BPF_ABS, requestOffset);
        for (const quint32 request : deviceChanges) {
            code[at] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, request, jump(deny), 0);
            ++at;
        }
        code[at++] = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
        code[at++] = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA));
        code[at++] = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA));
    }
};

bool ownedByRootOnly(const QByteArray& path, bool wantFile) {
    struct stat st {};
    if (::stat(path.constData(), &st) != 0) return false;
    if (wantFile ? !S_ISREG(st.st_mode) : !S_ISDIR(st.st_mode)) return false;
    if (st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return false;
    // Everyone must be able to run it: the core runs unprivileged.
    return !wantFile || (st.st_mode & S_IXOTH) != 0;
}

// Runs in the forked child before exec: only system calls, no allocation.
void dropPrivileges(uid_t uid, gid_t gid, pid_t service, int tunnel) {
    // Nothing the service holds open reaches the core but the tunnel device:
    // every other descriptor beyond the standard ones closes at the exec
    // (QProcess still needs its own until then).
    if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) != 0) {
        for (int fd = 3; fd < 65536; ++fd) {
            const int flags = ::fcntl(fd, F_GETFD);
            if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
        }
    }
    if (tunnel < 3 || ::fcntl(tunnel, F_SETFD, 0) != 0) ::_exit(126);

    // No capability at all: the service made the interface, gave it its MTU
    // and address and brought it up; the core only reads and writes packets.
    for (int cap = 0; cap < 64; ++cap) {
        ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
        if (::prctl(PR_CAPBSET_READ, cap, 0, 0, 0) == 1) ::_exit(126);
    }
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0) ::_exit(126);
    if (::prctl(PR_SET_KEEPCAPS, 0, 0, 0, 0) != 0) ::_exit(126);
    if (::setresuid(uid, uid, uid) != 0) ::_exit(126);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[2]{};
    if (::syscall(SYS_capset, &header, none) != 0) ::_exit(126);
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) ::_exit(126);
    static constexpr CoreFilter filter;
    sock_fprog program{static_cast<unsigned short>(sizeof filter.code / sizeof filter.code[0]),
                       const_cast<sock_filter*>(filter.code)};
    if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) != 0) ::_exit(126);

    // Changing the ids cleared the parent-death signal; set it now, and give
    // up when the service is already gone.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0) ::_exit(126);
    if (::getppid() != service) ::_exit(126);
}

}  // namespace

std::optional<QString> foundProgram(const QString& core) {
    if (core.startsWith(u'/')) return QFileInfo::exists(core) ? std::optional(core) : std::nullopt;
    if (core.isEmpty() || core.contains(u'/')) return std::nullopt;
    for (const char* folder : {"/usr/local/bin/", "/usr/bin/", "/bin/"}) {
        const QString candidate = QString::fromLatin1(folder) + core;
        if (QFileInfo::exists(candidate)) return candidate;
    }
    return std::nullopt;
}

std::optional<QString> checkedProgram(const QString& core) {
    const std::optional<QString> path = foundProgram(core);
    if (!path) return std::nullopt;
    const QString canonical = QFileInfo(*path).canonicalFilePath();
    if (canonical.isEmpty()) return std::nullopt;
    if (!ownedByRootOnly(QFile::encodeName(canonical), true)) return std::nullopt;
    if (!ownedByRootOnly(QFile::encodeName(QFileInfo(canonical).absolutePath()), false))
        return std::nullopt;
    return canonical;
}

QStringList arguments() {
    return {u"run"_s, u"-config"_s, u"stdin:"_s, u"-format"_s, u"json"_s};
}

QString tunnelDescriptorVariable() {
    return u"xray.tun.fd"_s;
}

QProcess* start(const QString& program, const CoreUser& user, const QByteArray& config, int tunnel,
                QObject* parent) {
    auto* process = new QProcess(parent);
    QProcessEnvironment environment;
    environment.insert(u"PATH"_s, u"/usr/bin:/bin"_s);
    environment.insert(tunnelDescriptorVariable(), QString::number(tunnel));
    process->setProcessEnvironment(environment);
    process->setWorkingDirectory(u"/"_s);
    // The core's own output may name sites and addresses: it is not kept.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    const uid_t uid = user.uid;
    const gid_t gid = user.gid;
    const pid_t service = ::getpid();
    process->setChildProcessModifier(
        [uid, gid, service, tunnel] { dropPrivileges(uid, gid, service, tunnel); });
    QObject::connect(process, &QProcess::started, process, [process, config] {
        process->write(config);
        process->closeWriteChannel();
    });
    process->start(program, arguments());
    return process;
}

}  // namespace CoreLauncher

}  // namespace vesk::tunnel
