#include "Isolation.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <vector>

namespace vesk::e2e::Isolation {

using namespace Qt::StringLiterals;

namespace {

QString reason;
const char* const home = "/tmp/vesk-e2e";
std::vector<pid_t> helpers;

QString failed(const char* what) {
    return QString::fromUtf8(what) + QStringLiteral(": ") + QString::fromUtf8(std::strerror(errno));
}

bool writeFile(const QByteArray& path, const QByteArray& bytes) {
    QFile file(QString::fromUtf8(path));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool loopbackUp() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP;
    ok = ok && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    ::close(fd);
    return ok;
}

// A helper in its own child process; `output`, when given, receives the
// read end of a pipe on the child's descriptor 3.
pid_t start(const QStringList& arguments, const QByteArray& input, int* output) {
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    if (::pipe2(in, O_CLOEXEC) != 0) return -1;
    if (output && ::pipe2(out, O_CLOEXEC) != 0) return -1;
    std::vector<QByteArray> bytes;
    for (const QString& a : arguments) bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes) argv.push_back(b.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Ends with the test program, however it ends.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(1);
        ::dup2(in[0], 0);
        if (output) ::dup2(out[1], 3);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    if (!input.isEmpty()) {
        [[maybe_unused]] const ssize_t n = ::write(in[1], input.constData(), input.size());
    }
    ::close(in[1]);
    if (output) {
        ::close(out[1]);
        *output = out[0];
    }
    if (pid > 0) helpers.push_back(pid);
    return pid;
}

// The first line a helper writes on descriptor 3, within a few seconds.
QByteArray firstLine(int fd) {
    QByteArray line;
    const std::time_t until = std::time(nullptr) + 20;
    while (std::time(nullptr) < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 500) <= 0) continue;
        char c = 0;
        if (::read(fd, &c, 1) != 1) break;
        if (c == '\n') break;
        line.append(c);
    }
    ::close(fd);
    return line.trimmed();
}

// A folder of this machine that the fresh /tmp or /run would hide (a clone
// built under the temporary folder), held open so that it can be bound back
// at the same path: the programs the test starts, the libraries they load by
// their build paths and the clone's own scripts must stay where they are.
struct Hidden {
    QByteArray path;
    int fd = -1;
};

std::vector<Hidden> holdHidden(std::initializer_list<const char*> folders,
                               std::initializer_list<const char*> under) {
    std::vector<Hidden> held;
    for (const char* folder : folders) {
        char real[PATH_MAX];
        if (!::realpath(folder, real)) continue;
        const QByteArray path(real);
        if (std::none_of(under.begin(), under.end(),
                         [&](const char* hiding) { return path.startsWith(hiding); }))
            continue;
        // A build inside the clone comes back with the clone.
        if (std::any_of(held.begin(), held.end(),
                        [&](const Hidden& h) { return (path + '/').startsWith(h.path + '/'); }))
            continue;
        const int fd = ::open(real, O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) held.push_back({path, fd});
    }
    return held;
}

bool bindBack(std::vector<Hidden>& held) {
    bool ok = true;
    for (Hidden& h : held) {
        const QByteArray source = "/proc/self/fd/" + QByteArray::number(h.fd);
        ok = ok && QDir().mkpath(QString::fromLocal8Bit(h.path)) &&
             ::mount(source.constData(), h.path.constData(), nullptr, MS_BIND | MS_REC, nullptr) ==
                 0;
        ::close(h.fd);
    }
    held.clear();
    return ok;
}

QString makePrivate(const QStringList& serviceHosts) {
    if (::geteuid() != 0)
        return QStringLiteral(
            "needs root: the tunnel service runs in a network namespace of its own");
    if (!QFile::exists(QStringLiteral("/dev/net/tun"))) return QStringLiteral("no /dev/net/tun");
    if (::unshare(CLONE_NEWNS | CLONE_NEWNET) != 0)
        return failed("no network and mount namespaces here");
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return failed("mounts cannot be made private");
    if (!loopbackUp()) return failed("the loopback interface does not come up");
    std::vector<Hidden> build = holdHidden({VESK_SOURCE_ROOT, VESK_BUILD_ROOT}, {"/tmp/", "/run/"});
    if (::mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777") != 0 ||
        ::mount("tmpfs", "/run", "tmpfs", 0, "mode=0755") != 0)
        return failed("no memory file system");
    if (!bindBack(build)) return failed("the clone cannot be reached again");
    ::mkdir("/run/vesk", 0755);
    ::mkdir(home, 0755);

    // The service's hosts are this machine.
    QByteArray hosts = "127.0.0.1 localhost\n::1 localhost\n";
    for (const QString& host : serviceHosts) hosts += "127.0.0.1 " + host.toLatin1() + '\n';
    const QByteArray hostsFile = QByteArray(home) + "/hosts";
    if (!writeFile(hostsFile, hosts) ||
        ::mount(hostsFile.constData(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0)
        return failed("/etc/hosts cannot be replaced");

    // The core runs unprivileged and opens the tunnel device itself, as on
    // systems where the device is open to everyone.
    const QByteArray tun = QByteArray(home) + "/tun";
    if (::mknod(tun.constData(), S_IFCHR | 0666, ::makedev(10, 200)) != 0 ||
        ::chmod(tun.constData(), 0666) != 0 ||
        ::mount(tun.constData(), "/dev/net/tun", nullptr, MS_BIND, nullptr) != 0)
        return failed("no tunnel device for the core");

    // A fresh user: settings, files and keyrings live in the private folder.
    const QByteArray user = QByteArray(home) + "/home";
    ::mkdir(user.constData(), 0700);
    ::setenv("HOME", user.constData(), 1);
    ::setenv("XDG_DATA_HOME", (user + "/.local/share").constData(), 1);
    ::setenv("XDG_CONFIG_HOME", (user + "/.config").constData(), 1);
    ::setenv("XDG_CACHE_HOME", (user + "/.cache").constData(), 1);
    const QByteArray runtime = QByteArray(home) + "/runtime";
    ::mkdir(runtime.constData(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
    for (const char* name :
         {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "GNOME_KEYRING_CONTROL",
          "SSH_AUTH_SOCK", "XDG_CURRENT_DESKTOP", "QT_QPA_PLATFORMTHEME", "XAUTHORITY"})
        ::unsetenv(name);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox", 1);
    if (!std::getenv("LC_ALL")) ::setenv("LC_ALL", "C.UTF-8", 1);

    // Its own display: no other test's window takes the focus from the
    // popover.
    int display = -1;
    if (start({QStringLiteral("Xvfb"), QStringLiteral("-displayfd"), QStringLiteral("3"),
               QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x1024x24"),
               QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")},
              {}, &display) < 0)
        return failed("Xvfb does not start");
    const QByteArray number = firstLine(display);
    if (number.isEmpty()) return QStringLiteral("Xvfb does not start");
    ::setenv("DISPLAY", (":" + number).constData(), 1);

    int bus = -1;
    if (start(
            {QStringLiteral("dbus-daemon"), QStringLiteral("--session"), QStringLiteral("--nofork"),
             QStringLiteral("--address=unix:path=%1/bus").arg(QString::fromLatin1(home)),
             QStringLiteral("--print-address=3")},
            {}, &bus) < 0)
        return failed("no session bus");
    const QByteArray address = firstLine(bus);
    if (address.isEmpty()) return QStringLiteral("no session bus");
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.constData(), 1);

    // An empty password creates and unlocks the login keyring.
    if (start({QStringLiteral("gnome-keyring-daemon"), QStringLiteral("--foreground"),
               QStringLiteral("--unlock"), QStringLiteral("--components=secrets")},
              "\n", nullptr) < 0)
        return failed("no Secret Service");
    return {};
}

}  // namespace

QString freshUsrLocal() {
    std::vector<Hidden> build = holdHidden({VESK_SOURCE_ROOT, VESK_BUILD_ROOT}, {"/usr/local/"});
    if (::mount("tmpfs", "/usr/local", "tmpfs", 0, "mode=0755") != 0)
        return failed("no fresh /usr/local");
    if (!bindBack(build)) return failed("the clone cannot be reached again");
    if (::mkdir("/usr/local/bin", 0755) != 0) return failed("no /usr/local/bin");
    return {};
}

QString freshStateFolder() {
    // /var/lib itself is the machine's: a fresh one in its place holds every
    // entry of the machine's, bound back one by one, beside no `vesk`.
    const char* lib = "/var/lib";
    const int held = ::open(lib, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (held < 0) return failed("no /var/lib");
    const QString source = u"/proc/self/fd/%1"_s.arg(held);
    const QStringList entries = QDir(source).entryList(QDir::AllEntries | QDir::Hidden |
                                                       QDir::System | QDir::NoDotAndDotDot);
    if (::mount("tmpfs", lib, "tmpfs", 0, "mode=0755") != 0) {
        ::close(held);
        return failed("no fresh /var/lib");
    }
    bool ok = true;
    for (const QString& entry : entries) {
        if (entry == u"vesk"_s) continue;
        const QFileInfo original(source + u'/' + entry);
        const QByteArray from = QFile::encodeName(original.filePath());
        const QByteArray to = QByteArray(lib) + '/' + QFile::encodeName(entry);
        if (original.isSymLink()) {
            char target[PATH_MAX];
            const ssize_t length = ::readlink(from.constData(), target, sizeof target - 1);
            if (length < 0) {
                ok = false;
                continue;
            }
            target[length] = 0;
            ok = ok && ::symlink(target, to.constData()) == 0;
            continue;
        }
        // Nothing but folders, files and links is looked for there.
        if (!original.isDir() && !original.isFile()) continue;
        const bool made = original.isDir()
                              ? ::mkdir(to.constData(), 0755) == 0
                              : QFile(QString::fromLocal8Bit(to)).open(QIODevice::WriteOnly);
        ok = ok && made &&
             ::mount(from.constData(), to.constData(), nullptr, MS_BIND | MS_REC, nullptr) == 0;
    }
    ::close(held);
    return ok ? QString() : failed("/var/lib cannot be bound back");
}

QString trustOnly(const QByteArray& authorityPem) {
    const char* folder = "/etc/ssl/certs";
    BIO* input = BIO_new_mem_buf(authorityPem.constData(), int(authorityPem.size()));
    X509* certificate = input ? PEM_read_bio_X509(input, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(input);
    if (!certificate) return QStringLiteral("the authority is no certificate");
    char hash[16];
    std::snprintf(hash, sizeof hash, "%08lx", X509_subject_name_hash(certificate));
    X509_free(certificate);
    if (::mount("tmpfs", folder, "tmpfs", 0, "mode=0755") != 0)
        return failed("no fresh certificate folder");
    const QByteArray base = QByteArray(folder) + '/';
    if (!writeFile(base + hash + ".0", authorityPem) ||
        !writeFile(base + "ca-certificates.crt", authorityPem))
        return failed("the authority cannot be filed");
    // The web engine trusts what the user's certificate database (NSS's,
    // in the home) trusts, not the system's folder: a fresh one, with this
    // authority alone.
    const QString store = QDir::homePath() + u"/.pki/nssdb"_s;
    const QString database = u"sql:"_s + store;
    QDir(store).removeRecursively();
    QDir().mkpath(store);
    const auto certutil = [](const QStringList& arguments) {
        QProcess tool;
        tool.setProcessChannelMode(QProcess::ForwardedChannels);
        tool.start(u"certutil"_s, arguments);
        return tool.waitForFinished(30000) && tool.exitStatus() == QProcess::NormalExit &&
               tool.exitCode() == 0;
    };
    if (!certutil({u"-d"_s, database, u"-N"_s, u"--empty-password"_s}) ||
        !certutil({u"-d"_s, database, u"-A"_s, u"-t"_s, u"C,,"_s, u"-n"_s, u"authority"_s, u"-i"_s,
                   QString::fromLatin1(base + hash + ".0")}))
        return QStringLiteral("the authority cannot be filed for the web engine (certutil)");
    return {};
}

QString enter(const QStringList& serviceHosts) {
    reason = makePrivate(serviceHosts);
    if (!reason.isEmpty()) end();
    return reason;
}

const QString& skipReason() {
    return reason;
}

QString root() {
    return QString::fromLatin1(home);
}

pid_t spawn(const QStringList& arguments, const QByteArray& input) {
    return start(arguments, input, nullptr);
}

namespace {
// Whether `pid` ended within `ms`, told by the kernel through a pidfd that
// turns readable at the child's end.
bool endsWithin(pid_t pid, int ms) {
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return errno == ESRCH;  // gone already, or not to be watched
    pollfd ended{fd, POLLIN, 0};
    int ready = 0;
    do ready = ::poll(&ended, 1, ms);
    while (ready < 0 && errno == EINTR);
    ::close(fd);
    return ready > 0;
}

// Three seconds to end after the request, then killed; never waited on
// past a stuck kill.
void reap(pid_t pid) {
    int status = 0;
    if (!endsWithin(pid, 3000)) {
        ::kill(pid, SIGKILL);
        if (!endsWithin(pid, 2000)) return;
    }
    ::waitpid(pid, &status, 0);
}
}  // namespace

void stop(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    reap(pid);
    std::erase(helpers, pid);
}

void end() {
    // The keychain's bus connection ends the process with SIGTERM when its
    // bus goes; the run is over by then.
    ::signal(SIGTERM, SIG_IGN);
    for (auto it = helpers.rbegin(); it != helpers.rend(); ++it) ::kill(*it, SIGTERM);
    for (auto it = helpers.rbegin(); it != helpers.rend(); ++it) reap(*it);
    helpers.clear();
}

}  // namespace vesk::e2e::Isolation
