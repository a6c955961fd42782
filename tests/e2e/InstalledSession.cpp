#include "InstalledSession.h"

#include "daemon/CoreAccount.h"
#include "tunnel/TunnelWire.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>

namespace vesk::e2e {

using namespace Qt::StringLiterals;
using quelt::test::waitFor;

Session* session = nullptr;

QString prefix() {
    return Isolation::root() + u"/opt"_s;
}
QString bundle() {
    return prefix() + u"/Vesk"_s;
}
QString standIns() {
    return Isolation::root() + u"/stand-ins"_s;
}
// What the pkexec stand-in was asked to run, and how that ended.
QString pkexecAsked() {
    return standIns() + u"/pkexec.asked"_s;
}
QString pkexecEnded() {
    return standIns() + u"/pkexec.ended"_s;
}
// One line for every time the stand-in was asked.
QString pkexecPrompts() {
    return standIns() + u"/pkexec.prompts"_s;
}
// While this file is there, the person dismisses the password dialog.
QString pkexecCancels() {
    return standIns() + u"/pkexec.cancels"_s;
}
// Where the installation puts the service program.
QString installedService() {
    return quelt::TunnelWire::installFolder.toString() + u"/vesk-tunneld"_s;
}
// The core, where a user installs it: the service looks `xray` up there.
QString core() {
    return u"/usr/local/bin/xray"_s;
}

// A game of the service's catalogue, as Steam lays it out in the person's
// library: its manifest names the folder its program lies in.
QString steamApps() {
    return QDir::homePath() + u"/.local/share/Steam/steamapps"_s;
}
QString gameProgram() {
    return steamApps() + u"/common/Counter-Strike Global Offensive/game/bin/linuxsteamrt64/cs2"_s;
}

bool writeProgram(const QString& path, const QByteArray& text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        return false;
    file.close();
    return ::chmod(QFile::encodeName(path).constData(), 0755) == 0;
}

// pkexec as this test plays it: the person approves at once (or, while
// pkexecCancels() is there, dismisses the dialog). It keeps what it
// was asked to run, refuses a program not named by its absolute path, and
// runs it as pkexec does, as root with a clean environment naming the
// approving user.
QByteArray pkexecStandIn() {
    const QByteArray asked = QFile::encodeName(pkexecAsked());
    const QByteArray ended = QFile::encodeName(pkexecEnded());
    const QByteArray prompts = QFile::encodeName(pkexecPrompts());
    const QByteArray cancels = QFile::encodeName(pkexecCancels());
    return "#!/bin/sh\n"
           "printf '%s\\0' \"$@\" > '" +
           asked +
           "'\n"
           "echo asked >> '" +
           prompts +
           "'\n"
           // How it ended is written beside its place and renamed there: the
           // file is whole the moment it is seen.
           "if [ -e '" +
           cancels + "' ]; then echo 126 > '" + ended + ".new' && mv -f '" + ended + ".new' '" +
           ended +
           "'; exit 126; fi\n"
           "case $1 in /*) ;; *) exit 127 ;; esac\n"
           "env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin PKEXEC_UID=0 \"$@\"\n"
           "code=$?\n"
           "echo $code > '" +
           ended + ".new' && mv -f '" + ended + ".new' '" + ended +
           "'\n"
           "exit $code\n";
}

QByteArray ip(const QStringList& arguments) {
    QProcess process;
    process.start(tunnel::PolicyRoutes::ipProgram(), arguments);
    process.waitForFinished(10000);
    return process.exitCode() == 0 ? process.readAllStandardOutput() : QByteArray();
}

namespace {

// The inodes of the sockets process `pid` holds.
QSet<QByteArray> socketsOf(pid_t pid) {
    QSet<QByteArray> inodes;
    const QString folder = u"/proc/%1/fd"_s.arg(pid);
    for (const QString& fd : QDir(folder).entryList(QDir::Files | QDir::System)) {
        char target[64] = {};
        const QByteArray link = QFile::encodeName(folder + u'/' + fd);
        const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
        const QByteArray text(target, length > 0 ? length : 0);
        if (text.startsWith("socket:[")) inodes.insert(text.mid(8).chopped(1));
    }
    return inodes;
}

}  // namespace

// Whether process `from` holds a connection whose other end process `to`
// holds, as the kernel's socket list pairs them.
bool talksTo(pid_t from, pid_t to) {
    const QSet<QByteArray> ours = socketsOf(from);
    const QSet<QByteArray> theirs = socketsOf(to);
    QProcess ss;
    ss.start(u"ss"_s, {u"-x"_s, u"-n"_s, u"-H"_s});
    if (!ss.waitForFinished(10000)) return false;
    for (const QByteArray& line : ss.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() >= 8 && ours.contains(words.at(5)) && theirs.contains(words.at(7)))
            return true;
    }
    return false;
}

// The installed program's own installation step, run as root as pkexec
// runs it, for `program`'s bytes.
bool installStep(const QString& program, const QByteArray& bytes) {
    QProcess step;
    QProcessEnvironment root;
    root.insert(u"PATH"_s, u"/usr/sbin:/usr/bin:/sbin:/bin"_s);
    root.insert(u"PKEXEC_UID"_s, u"0"_s);
    step.setProcessEnvironment(root);
    step.setProcessChannelMode(QProcess::ForwardedChannels);
    step.start(
        program,
        {u"--install"_s, u"--core"_s, u"xray"_s, u"--sha256"_s,
         QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())});
    return step.waitForFinished(30000) && step.exitStatus() == QProcess::NormalExit &&
           step.exitCode() == 0;
}

QByteArray installedBytes() {
    QFile file(installedService());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The firewall's table of the service, as nft lists it; empty without one.
QByteArray firewallTable() {
    QProcess nft;
    nft.start(u"/usr/sbin/nft"_s, {u"list"_s, u"table"_s, u"inet"_s, u"vesk"_s});
    if (!nft.waitForFinished(10000) || nft.exitCode() != 0) return {};
    return nft.readAllStandardOutput();
}

// The session: the desktop's parts, the service's world and the program,

QString install(Session& s) {
    if (const QString why = Isolation::freshUsrLocal(); !why.isEmpty()) return why;
    if (const QString why = Isolation::freshStateFolder(); !why.isEmpty()) return why;

    s.desktop = std::make_unique<FakeDesktop>();
    if (!s.desktop->isReady()) return u"the fake desktop services did not register"_s;
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (!bus ||
        !waitFor([bus] { return bus->isServiceRegistered(u"org.freedesktop.secrets"_s).value(); },
                 15000))
        return u"no Secret Service on the private bus"_s;
    // The desktop's accessibility bus, with accessibility on.
    if (Isolation::spawn({u"/usr/libexec/at-spi-bus-launcher"_s, u"--launch-immediately"_s,
                          u"--a11y=1"_s}) <= 0 ||
        !waitFor([bus] { return bus->isServiceRegistered(u"org.a11y.Bus"_s).value(); }, 15000))
        return u"no accessibility bus (at-spi2-core)"_s;
    if (const QString why = s.reader.join(); !why.isEmpty()) return why;
    if (!s.person.isThere()) return u"no display for the person's hands"_s;

    s.world = std::make_unique<ServiceWorld>();
    if (!s.world->isListening()) return u"the service's origin does not listen on 443"_s;
    if (const QString why = Isolation::trustOnly(s.world->authority().toPem()); !why.isEmpty())
        return why;

    // The core, root's, where a user puts it; it keeps what it received in a
    // folder its account may write.
    if (!QFile::copy(QStringLiteral(VESK_FAKE_CORE), core()) ||
        ::chmod("/usr/local/bin/xray", 0755))
        return u"no core in /usr/local/bin"_s;
    const QString received = core() + u".received"_s;
    const std::expected<tunnel::CoreUser, QString> account =
        tunnel::CoreAccount::ensure(tunnel::CoreAccount::standardName());
    if (!account || !QDir().mkpath(received) ||
        ::chown(QFile::encodeName(received).constData(), account->uid, account->gid) != 0)
        return u"no folder for what the core receives"_s;

    // The bundle, as `make install` makes it.
    QProcess installer;
    installer.setProcessChannelMode(QProcess::ForwardedChannels);
    installer.start(u"bash"_s, {QStringLiteral(VESK_SOURCE_ROOT) + u"/tools/install-bundle.sh"_s,
                                QStringLiteral(VESK_BUILD_ROOT), prefix()});
    if (!installer.waitForFinished(60000) || installer.exitCode() != 0)
        return u"tools/install-bundle.sh failed"_s;

    if (!QDir().mkpath(standIns()) || !writeProgram(standIns() + u"/pkexec"_s, pkexecStandIn()))
        return u"no pkexec stand-in"_s;

    // The game, installed by Steam; it only waits while it "plays".
    QFile manifest(steamApps() + u"/appmanifest_730.acf"_s);
    if (!QDir().mkpath(QFileInfo(gameProgram()).absolutePath()) ||
        // A game left by an earlier round of the suite in this process is
        // laid out again: a copy never overwrites.
        (QFile::exists(gameProgram()) && !QFile::remove(gameProgram())) ||
        !manifest.open(QIODevice::WriteOnly) ||
        manifest.write("\"AppState\"\n{\n\t\"appid\"\t\t\"730\"\n"
                       "\t\"installdir\"\t\t\"Counter-Strike Global Offensive\"\n}\n") < 0 ||
        !QFile::copy(u"/bin/sleep"_s, gameProgram()))
        return u"no game in the Steam library"_s;
    return {};
}

QString launch(Session& s) {
    s.program = std::make_unique<QProcess>();
    QProcess& program = *s.program;
    // The person's environment, with the stand-in pkexec first on PATH.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"PATH"_s, standIns() + u":"_s + environment.value(u"PATH"_s));
    // Who runs the tests may ask for Qt's logging; the person does not.
    environment.remove(u"QT_LOGGING_RULES"_s);
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(QDir::homePath());
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    QObject::connect(&program, &QProcess::readyRead, &program, [&s] {
        const QByteArray more = s.program->readAll();
        s.output += more;
        // Shown as it comes, for a failure's reader.
        std::fwrite(more.constData(), 1, size_t(more.size()), stderr);
    });
    program.start(bundle() + u"/vesk"_s, QStringList());
    if (!program.waitForStarted(10000)) return u"the installed program did not start"_s;

    if (!waitFor(
            [&s] {
                return !(s.application = s.reader.applicationOf(s.program->processId())).isEmpty();
            },
            30000))
        return u"the program never joined the accessibility bus"_s;
    // The launch shows the cinema window, in the web helper beside the
    // program; the person reaches for the tray once it is there.
    const QString helper = bundle() + u"/vesk-web"_s;
    if (!waitFor(
            [&s, &helper] {
                const pid_t pid = quelt::test::runningPid(helper);
                return pid != 0 && !s.reader.showing(s.reader.applicationOf(pid)).isEmpty();
            },
            60000))
        return u"no cinema window"_s;
    if (!waitFor([&s] { return !s.desktop->trayItems().isEmpty(); }, 20000))
        return u"no tray item registered"_s;
    return {};
}

}  // namespace vesk::e2e
