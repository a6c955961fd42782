// The tunnel's activation on Linux: the tunnel service (vesk-tunneld) is
// installed with the user's approval. When the service answers as the build
// of the service program shipped beside this application (the SHA-256 of
// that program's file), activation finishes at once. A service of any other
// build, older or newer, or one too old to tell its build, is replaced
// (updateDue comes first, so the card says so); one that is not there is
// installed. A service that takes the connection is running: its answer is
// waited for however long it takes, and never taken for a missing one.
// Either way the user is asked (needsApproval), and only once the user presses
// (a second submission) does pkexec run the service program's own
// installation step beside this application's program, naming the hash of
// the program this application was built with. The core is looked for
// first: without one, no card and no password, only the reason. While the
// installed service starts, the activation says so (startingChanged);
// where systemd does not run to start it, the failure names the command
// that starts it by hand, and after an update the one that makes the new
// service take over. The build installed here is kept in the application's
// settings and checked against the installed file: after a restart of the
// application an installed service that is not running gets its command
// again, never a second password. Once the service the user started
// answers, a later look (checkInstalled) ends that failure (finished). The
// password is asked before anything is stopped: a cancelled prompt leaves
// the service, and a tunnel on it, as they were. A dismissed dialog is the
// cancelled code, a refused authorization the authorization code, a
// missing core its own failure with the sentence the user reads.
#pragma once

#include "vpn/ExtensionActivation.h"

#include <QCoro/QCoroTask>

#include <QSettings>

#include <functional>
#include <memory>
#include <optional>

namespace vesk::platform {

class ServiceActivation : public ExtensionActivation {
    Q_OBJECT
public:
    // The domain of the service's own errors; their descriptions are the
    // user's sentences.
    static QString serviceDomain();
    // The commands a failure's sentence asks the user to run as root, in
    // the sentence's order: each from the installation folder's path to the
    // dash that ends it.
    static QStringList commandsIn(const QString& sentence);

    // Runs the installation of `program` with approval and gives its exit
    // code; nothing when it could not be run at all.
    using Installer = std::function<QCoro::Task<std::optional<int>>(QString program, QString core)>;
    // Whether the core program is there, looked for as the service looks
    // for it.
    using CoreLookup = std::function<bool(const QString& core)>;

    explicit ServiceActivation(QString socketPath, QObject* parent = nullptr);

    // The core program the installation names (the application's setting).
    void setCore(QString core) { core_ = std::move(core); }
    void setInstaller(Installer installer) { installer_ = std::move(installer); }
    void setCoreLookup(CoreLookup lookup) { coreLookup_ = std::move(lookup); }
    // The folder that is there only where systemd runs.
    void setSystemdFolder(QString folder) { systemdFolder_ = std::move(folder); }
    // The service program to install; by default the one shipped beside
    // this application's program.
    void setServiceProgram(QString program) { program_ = std::move(program); }
    // How long a just installed service may take to come up (a service that
    // took the connection is waited for however long it answers).
    void setStartWaitMs(int ms) { startWaitMs_ = ms; }
    // Where the application keeps the build it installed (its settings);
    // without one it is known only while the application runs.
    void setSettings(std::shared_ptr<QSettings> settings) { settings_ = std::move(settings); }
    // The installed service program; by default the one in the installation
    // folder.
    void setInstalledProgram(QString program) { installedProgram_ = std::move(program); }

    void submitActivation(const QString& extensionId) override;
    void checkInstalled() override;

    // The service program shipped with this application, if it is there.
    static std::optional<QString> serviceProgram();
    // The build of a service program, as the service tells its own: the
    // SHA-256 (hex) of the file; nothing when it cannot be read. Read off
    // the GUI thread.
    static QCoro::Task<std::optional<QString>> buildOf(QString program);
    // Whether the core is there: an absolute path as given, a bare name in
    // /usr/local/bin, /usr/bin or /bin, where the service looks (never on a
    // caller's PATH).
    static bool coreInstalled(const QString& core);
    // What the user runs as root to start the installed service by hand
    // where systemd does not, for the user `uid`.
    static QString startByHand(uint uid);
    // The failure's sentence where systemd does not run: the service is
    // installed, and the user starts it with startByHand(uid).
    static QString startItYourself(uint uid);
    // The failure's sentence where systemd does not run and the service
    // that ran before the update still answers: the user starts the new one
    // with startByHand(uid), and it takes over from the older one.
    static QString replaceItYourself(uint uid);
    // The failure an installation step's exit code stands for, with the
    // user's sentence (its cause and what to do); nothing for an
    // installation that went through. Nothing as the code: pkexec could not
    // be run.
    static std::optional<TunnelError> installFailure(std::optional<int> code);
    // What pkexec runs to install `program` naming `core`: root-owned system
    // tools that copy it into a folder only root can enter, check the copy's
    // hash against the one this application was built with, and run the
    // copy's `--install --core CORE --sha256 HASH`.
    static QStringList installArguments(const QString& program, const QString& core);
    // pkexec, found on PATH, running installArguments(); nothing when there
    // is no pkexec.
    static QCoro::Task<std::optional<int>> approvedInstall(QString program, QString core);

signals:
    // The user's press while the request waits for it.
    void approvalPressed();

private:
    QCoro::Task<void> activate();
    QCoro::Task<void> check();
    // The program this activation would install.
    std::optional<QString> programToInstall() const;
    // The build of the program this activation would install; nothing
    // without a readable one.
    QCoro::Task<std::optional<QString>> bundledBuild();
    // Whether a service answers within `waitMs`, as `build` when one is
    // given (without a program to install, any service that answers is
    // kept). A service that took the connection is waited for to its
    // answer.
    QCoro::Task<bool> serviceAnswers(int waitMs, std::optional<QString> build);
    // Whether `build` is the one this application installed (in its
    // settings, or in this run) and the installed program is still that
    // build; a record the file no longer bears out is forgotten.
    QCoro::Task<bool> installedHere(std::optional<QString> build);
    void rememberInstalled(const std::optional<QString>& build);
    bool systemdRuns() const;

    QString socketPath_;
    QString core_ = QStringLiteral("xray");
    Installer installer_;
    CoreLookup coreLookup_ = &ServiceActivation::coreInstalled;
    QString systemdFolder_ = QStringLiteral("/run/systemd/system");
    std::optional<QString> program_;
    int startWaitMs_ = 10000;
    bool running_ = false;
    bool awaitingPress_ = false;
    std::shared_ptr<QSettings> settings_;
    QString installedProgram_;
    // The build installed here whose service is not yet the one that
    // answers (no service manager started it).
    std::optional<QString> installedBuild_;
    // The last activation ended with the command to start the service by
    // hand: the service that answers next may be the one the user started.
    bool startByHandDue_ = false;
};

}  // namespace vesk::platform
