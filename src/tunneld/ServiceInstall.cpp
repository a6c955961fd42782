/*
 * Installs the running program as a system service: it copies the executable to its fixed place,
 * makes sure the core's account exists, writes the two systemd units and enables them. install
 * runs these steps in order and returns at the first one that fails, with a code telling which
 * kind it was. The unit texts are built from the same path functions that place the files, so the
 * two agree. Without systemd the work ends after the account.
 */
#include "ServiceInstall.h"

#include "CoreAccount.h"
#include "CoreLauncher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSaveFile>

#include <sys/stat.h>
#include <unistd.h>

namespace vesk::tunnel::ServiceInstall {

using namespace Qt::StringLiterals;

namespace {

bool writeRootFile(const QString& path, const QByteArray& bytes, QFileDevice::Permissions mode) {
    // QSaveFile writes a temporary file and renames it over the path on commit. A failure before
    // that leaves the old file whole, and a program that is running can be replaced, which writing
    // into it would not allow. The mode is set before the rename, so the file never appears under
    // its final name with another one.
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

// Runs the first systemctl that exists and reports whether it exited with 0 within 30 seconds; a
// failure there does not lead to the second path.
bool systemctl(const QStringList& arguments) {
    for (const char* path : {"/usr/bin/systemctl", "/bin/systemctl"}) {
        if (!QFileInfo::exists(QString::fromLatin1(path))) continue;
        QProcess process;
        QProcessEnvironment environment;
        environment.insert(u"PATH"_s, u"/usr/bin:/bin"_s);
        process.setProcessEnvironment(environment);
        process.start(QString::fromLatin1(path), arguments);
        return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }
    return false;
}

}  // namespace

QString installedProgram() {
    return u"/usr/local/libexec/vesk/vesk-tunneld"_s;
}
QString socketUnitPath() {
    return u"/etc/systemd/system/vesk-tunneld.socket"_s;
}
QString serviceUnitPath() {
    return u"/etc/systemd/system/vesk-tunneld.service"_s;
}
QString defaultSocket() {
    return u"/run/vesk/tunnel.sock"_s;
}
QString defaultStateFolder() {
    return u"/var/lib/vesk"_s;
}

// StateDirectory=vesk makes systemd create /var/lib/vesk, so it must stay in step with
// defaultStateFolder. ProtectSystem=full leaves /usr and /etc read-only for the service, which is
// why install creates the account beforehand. The three-argument arg fills the places in one pass,
// so inserted text is not searched for further markers.
QString serviceUnit(const QString& core, uid_t user) {
    // systemd splits ExecStart at blanks and expands "%" and "$": a path with
    // any of them is refused before this point.
    return u"[Unit]\n"
           "Description=Vesk tunnel service\n"
           "Requires=vesk-tunneld.socket\n"
           "After=network.target\n"
           "\n"
           "[Service]\n"
           "ExecStart=%1 --core %2 --allow-uid %3\n"
           "Restart=on-failure\n"
           "ProtectSystem=full\n"
           "ProtectHome=yes\n"
           "PrivateTmp=yes\n"
           "StateDirectory=vesk\n"
           "StateDirectoryMode=0700\n"
           "\n"
           "[Install]\n"
           "WantedBy=multi-user.target\n"_s.arg(installedProgram(), core, QString::number(user));
}

// Connecting to a Unix socket needs write permission on it, hence 0666; 0755 lets other users
// reach it through its folder. The service is told whom to serve by --allow-uid instead.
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

Result install(const QString& core, uid_t user) {
    if (::geteuid() != 0) return notRoot;

    const std::optional<QString> program = CoreLauncher::checkedProgram(core);
    if (!program) return coreMissing;
    // A path like "/opt/my core/xray" would reach the service as two arguments, so it is refused
    // with the same code as an absent core.
    for (QChar c : *program)
        if (c.isSpace() || c == u'%' || c == u'$' || c == u'\\' || c == u'"' || c == u'\'')
            return coreMissing;

    const QString self = QFileInfo(u"/proc/self/exe"_s).canonicalFilePath();
    QFile source(self);
    const QString folder = QFileInfo(installedProgram()).absolutePath();
    // mkpath also succeeds when the folder exists. The chmod sets the mode outright, whatever the
    // umask or an earlier setup left.
    if (!QDir().mkpath(folder) || ::chmod(QFile::encodeName(folder).constData(), 0755) != 0)
        return copyFailed;
    // When the installed copy itself runs the installation, there is nothing to copy.
    if (self != installedProgram()) {
        if (!source.open(QIODevice::ReadOnly)) return copyFailed;
        if (!writeRootFile(installedProgram(), source.readAll(), runnable)) return copyFailed;
    }

    // The core's own account, made here where the system is writable.
    if (!CoreAccount::ensure(CoreAccount::standardName())) return copyFailed;

    // This folder exists only where systemd is the running init. Elsewhere the installation is
    // complete without units.
    if (!QFileInfo::exists(u"/run/systemd/system"_s)) return installed;
    // Both units are in place before daemon-reload, which makes systemd read them; enabling comes
    // after it.
    if (!writeRootFile(serviceUnitPath(), serviceUnit(*program, user).toUtf8(), readable) ||
        !writeRootFile(socketUnitPath(), socketUnit().toUtf8(), readable))
        return systemdFailed;
    // The service itself starts with the system too: a kept-on tunnel comes
    // back after a reboot without the application.
    if (!systemctl({u"daemon-reload"_s}) ||
        !systemctl({u"enable"_s, u"--now"_s, u"vesk-tunneld.socket"_s}) ||
        !systemctl({u"enable"_s, u"vesk-tunneld.service"_s}))
        return systemdFailed;
    // A service of an older version still running makes way for this one.
    systemctl({u"try-restart"_s, u"vesk-tunneld.service"_s});
    // The restart's result is not looked at: try-restart leaves a service that is not running
    // alone, and the installation is already done.
    return installed;
}

}  // namespace vesk::tunnel::ServiceInstall
