// The Linux tunnel layer against the real tunnel service, run in this
// process on a socket of its own (no core, no routes: the routing commands
// are recorded, not run).
#include "TestSupport.h"
#include "Wait.h"

#include "daemon/TunnelServer.h"
#include "tunnel/TunnelWire.h"
#include "vpn/ServiceActivation.h"
#include "vpn/ServiceRequest.h"
#include "vpn/ServiceTunnelConfiguration.h"
#include "vpn/ServiceTunnelPreferences.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace vesk::platform {
namespace {

using namespace Qt::StringLiterals;
using quelt::test::settle;
using quelt::test::waitFor;

class ServiceTunnelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        socket_ = folder_.filePath(u"run/tunnel.sock"_s);
    }

    void startService() {
        tunnel::TunnelService::Settings settings;
        settings.socketPath = socket_;
        settings.stateFolder = folder_.filePath(u"state"_s);
        settings.core = folder_.filePath(u"no-core"_s);
        settings.coreUser = {65534, 65534};
        settings.allowedUsers = {::getuid()};
        settings.routes = tunnel::PolicyRoutes::standardPlan();
        settings.runner = [](const QStringList&) { return true; };
        // Neither routes nor the firewall of the machine the test runs on.
        settings.firewall = [](const QByteArray&) -> std::optional<QByteArray> {
            return R"({"nftables": [{"add": {"table": {"family": "inet", "name": "vesk"}}}]})";
        };
        service_ = std::make_unique<tunnel::TunnelServer>(settings);
        ASSERT_TRUE(service_->listen());
    }

    static TunnelSettings vesk() {
        TunnelSettings settings;
        settings.tunnelProvider = true;
        settings.providerBundleIdentifier = u"app.quelt.mac.tunnel"_s;
        settings.serverAddress = u"Vesk"_s;
        settings.localizedDescription = u"Vesk"_s;
        settings.enabled = true;
        settings.onDemandEnabled = true;
        settings.onDemandRules = {TunnelSettings::OnDemandRule::connect};
        return settings;
    }

    QTemporaryDir folder_;
    QString socket_;
    std::unique_ptr<tunnel::TunnelServer> service_;
};

// What an activation reported.
struct Outcome {
    int approvals = 0;
    QList<int> finished;
    QList<TunnelError> failed;

    explicit Outcome(ExtensionActivation& activation) {
        QObject::connect(&activation, &ExtensionActivation::needsApproval, [this] { ++approvals; });
        QObject::connect(&activation, &ExtensionActivation::finished,
                         [this](int result) { finished.append(result); });
        QObject::connect(&activation, &ExtensionActivation::failed,
                         [this](TunnelError error) { failed.append(error); });
    }
    bool ended() const { return !finished.isEmpty() || !failed.isEmpty(); }
};

TEST_F(ServiceTunnelTest, KeepsTheOneConfigurationWithTheService) {
    startService();
    ServiceTunnelPreferences preferences(socket_);
    auto none = quelt::test::run(preferences.loadAll());
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->isEmpty());

    const std::shared_ptr<TunnelConfiguration> made = preferences.makeNew();
    EXPECT_EQ(made->session(), nullptr);
    made->settings() = vesk();
    EXPECT_EQ(quelt::test::run(made->save()), std::nullopt);
    EXPECT_EQ(quelt::test::run(made->loadBack()), std::nullopt);
    EXPECT_EQ(made->settings(), vesk());
    ASSERT_NE(made->session(), nullptr);

    auto saved = quelt::test::run(preferences.loadAll());
    ASSERT_TRUE(saved.has_value());
    ASSERT_EQ(saved->size(), 1);
    EXPECT_EQ(saved->first()->settings(), vesk());
}

TEST_F(ServiceTunnelTest, TellsNoOneOfItsConnectionEndingAsItIsDestroyed) {
    startService();
    auto preferences = std::make_unique<ServiceTunnelPreferences>(socket_);
    waitFor([&] { return preferences->connection()->status() == TunnelSession::disconnected; });
    ASSERT_EQ(preferences->connection()->status(), TunnelSession::disconnected);
    // The owner of the preferences is itself being destroyed at this point.
    int changed = 0;
    QObject::connect(preferences.get(), &TunnelPreferences::statusChanged,
                     [&changed] { ++changed; });
    preferences.reset();
    EXPECT_EQ(changed, 0);
}

TEST_F(ServiceTunnelTest, FollowsTheStatusAndPassesTheServicesRefusals) {
    startService();
    ServiceTunnelPreferences preferences(socket_);
    int changed = 0;
    QObject::connect(&preferences, &TunnelPreferences::statusChanged, [&changed] { ++changed; });
    waitFor([&] { return preferences.connection()->status() == TunnelSession::disconnected; });
    EXPECT_EQ(preferences.connection()->status(), TunnelSession::disconnected);
    EXPECT_GE(changed, 1);

    const std::shared_ptr<TunnelConfiguration> configuration = preferences.makeNew();
    configuration->settings() = vesk();
    TunnelSession* session = configuration->session();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->connectedDate(), std::nullopt);

    // The service has no core: its own error, with the user's sentence.
    const std::optional<TunnelError> refused =
        quelt::test::run(session->start({u"{}"_s, u""_s, u"0"_s}));
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->domain, ServiceActivation::serviceDomain());
    EXPECT_EQ(refused->code, 3);
    EXPECT_TRUE(refused->description.contains(u"Ядро"_s));

    // Nothing is connected: the observatory has no answer.
    EXPECT_EQ(quelt::test::run(session->sendProviderMessage(R"({"ask":"observatory"})")),
              std::nullopt);

    // The service goes away: the status becomes invalid.
    service_.reset();
    waitFor([&] { return preferences.connection()->status() == TunnelSession::invalid; });
    EXPECT_EQ(preferences.connection()->status(), TunnelSession::invalid);
}

TEST_F(ServiceTunnelTest, AWatchWaitingForTheServiceFindsItWhenItStarts) {
    // Started before the service: no socket yet, not even its folder.
    ServiceTunnelPreferences preferences(socket_);
    settle();
    ASSERT_EQ(preferences.connection()->status(), TunnelSession::invalid);

    // The socket's folder is watched: the service is found when it comes,
    // without waiting for the slow retry.
    startService();
    waitFor([&] { return preferences.connection()->status() == TunnelSession::disconnected; });
    EXPECT_EQ(preferences.connection()->status(), TunnelSession::disconnected);

    // Gone and back: found again.
    service_.reset();
    waitFor([&] { return preferences.connection()->status() == TunnelSession::invalid; });
    ASSERT_EQ(preferences.connection()->status(), TunnelSession::invalid);
    startService();
    waitFor([&] { return preferences.connection()->status() == TunnelSession::disconnected; });
    EXPECT_EQ(preferences.connection()->status(), TunnelSession::disconnected);
}

TEST_F(ServiceTunnelTest, WithoutTheServiceNothingLoads) {
    ServiceTunnelPreferences preferences(socket_);
    const auto loaded = quelt::test::run(preferences.loadAll());
    ASSERT_FALSE(loaded.has_value());
    // Not the read-write failure, which the application takes quietly: a
    // service that does not answer is told to the user.
    EXPECT_EQ(loaded.error().domain, ServiceActivation::serviceDomain());
    EXPECT_NE(loaded.error().code, TunnelError::configurationReadWriteFailed);
    EXPECT_EQ(loaded.error().description, u"Служба подключения не отвечает."_s);
    const std::shared_ptr<TunnelConfiguration> configuration = preferences.makeNew();
    const std::optional<TunnelError> saved = quelt::test::run(configuration->save());
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(*saved, loaded.error());
}

TEST_F(ServiceTunnelTest, AnInstalledServiceNeedsNoApproval) {
    startService();
    ServiceActivation activation(socket_);
    // The copy the application would install is the very program the
    // service runs from: the same build.
    activation.setServiceProgram(QCoreApplication::applicationFilePath());
    bool installerRan = false;
    activation.setInstaller([&](QString, QString) -> QCoro::Task<std::optional<int>> {
        installerRan = true;
        co_return 0;
    });
    Outcome outcome(activation);
    activation.submitActivation(u"app.quelt.mac.tunnel"_s);
    EXPECT_FALSE(outcome.ended());  // never from inside the request
    waitFor([&] { return outcome.ended(); });
    EXPECT_EQ(outcome.finished, QList<int>{ExtensionActivation::completed});
    EXPECT_EQ(outcome.approvals, 0);
    EXPECT_FALSE(installerRan);
}

TEST_F(ServiceTunnelTest, ASilentServiceNeverOpensThePasswordPromptByItself) {
    service_.reset();
    ServiceActivation activation(socket_);
    activation.setServiceProgram(u"/opt/vesk/vesk-tunneld"_s);
    activation.setCoreLookup([](const QString&) { return true; });
    int installs = 0;
    activation.setInstaller([&](QString, QString) -> QCoro::Task<std::optional<int>> {
        ++installs;
        co_return 126;
    });
    Outcome outcome(activation);
    activation.submitActivation(u"app.quelt.mac.tunnel"_s);
    waitFor([&] { return outcome.approvals == 1; });
    // However long the user takes, nothing asks for the password.
    QElapsedTimer clock;
    clock.start();
    waitFor([&] { return clock.elapsed() > 1500; });
    EXPECT_EQ(installs, 0);
    EXPECT_FALSE(outcome.ended());

    // The service came up meanwhile: the press finds it, and asks nothing.
    startService();
    activation.submitActivation(u"app.quelt.mac.tunnel"_s);
    waitFor([&] { return outcome.ended(); });
    EXPECT_EQ(installs, 0);
    EXPECT_EQ(outcome.finished, QList<int>{ExtensionActivation::completed});
}

TEST_F(ServiceTunnelTest, TheInstallationsOutcomeIsTheActivations) {
    const struct {
        std::optional<int> exitCode;
        std::optional<TunnelError> failure;  // none: finished
    } cases[] = {
        {126, TunnelError{TunnelError::extensionDomain(), TunnelError::requestCanceled, {}}},
        {127, TunnelError{TunnelError::extensionDomain(), TunnelError::authorizationRequired, {}}},
        {3, TunnelError{ServiceActivation::serviceDomain(), 3,
                        u"Ядро подключения не найдено. Установи Xray и попробуй ещё раз."_s}},
        {6, TunnelError{ServiceActivation::serviceDomain(), 12,
                        u"Ядро подключения небезопасно: его может подменить не только "
                        u"администратор. Установи Xray от имени root в /usr/local/bin и "
                        u"попробуй ещё раз."_s}},
        {std::nullopt,
         TunnelError{ServiceActivation::serviceDomain(), 7,
                     u"Для установки подключения нужен pkexec: установи пакет pkexec и "
                     u"попробуй ещё раз."_s}},
        {0, TunnelError{ServiceActivation::serviceDomain(), 9,
                        u"Служба подключения установлена, но не запустилась."_s}},
        {5, TunnelError{ServiceActivation::serviceDomain(), 11,
                        u"Служба подключения рядом с Vesk не от этой версии Vesk. "
                        u"Переустанови Vesk."_s}},
        {7, TunnelError{ServiceActivation::serviceDomain(), 8,
                        u"Папка службы подключения /usr/local/libexec/vesk небезопасна: это "
                        u"ссылка или её может менять не только администратор. Удали её от имени "
                        u"root и попробуй ещё раз."_s}},
        {0, std::nullopt},  // the installed service starts
    };
    for (const auto& c : cases) {
        service_.reset();
        ServiceActivation activation(socket_);
        activation.setStartWaitMs(500);
        activation.setCore(u"/opt/core/xray"_s);
        activation.setCoreLookup([](const QString& core) { return core == u"/opt/core/xray"; });
        activation.setSystemdFolder(QDir::rootPath());
        activation.setServiceProgram(u"/opt/vesk/vesk-tunneld"_s);
        QStringList asked;
        const bool starts = !c.failure.has_value();
        activation.setInstaller(
            [&, c, starts](QString program, QString core) -> QCoro::Task<std::optional<int>> {
                asked = {program, core};
                if (starts) startService();
                co_return c.exitCode;
            });
        Outcome outcome(activation);
        activation.submitActivation(u"app.quelt.mac.tunnel"_s);
        waitFor([&] { return outcome.approvals == 1; });
        EXPECT_TRUE(asked.isEmpty());
        // The user's press.
        activation.submitActivation(u"app.quelt.mac.tunnel"_s);
        waitFor([&] { return outcome.ended(); });
        EXPECT_EQ(outcome.approvals, 1);
        EXPECT_EQ(asked, (QStringList{u"/opt/vesk/vesk-tunneld"_s, u"/opt/core/xray"_s}));
        if (c.failure) {
            EXPECT_EQ(outcome.failed, QList<TunnelError>{*c.failure});
            EXPECT_TRUE(outcome.finished.isEmpty());
        } else {
            EXPECT_EQ(outcome.finished, QList<int>{ExtensionActivation::completed});
            EXPECT_TRUE(outcome.failed.isEmpty());
        }
    }
}

// Without a core there is nothing to install for: the user reads why before
// any card or password.
TEST_F(ServiceTunnelTest, AMissingCoreIsToldBeforeAnythingIsAsked) {
    service_.reset();
    ServiceActivation activation(socket_);
    activation.setServiceProgram(u"/opt/vesk/vesk-tunneld"_s);
    activation.setCore(u"xray"_s);
    QStringList looked;
    activation.setCoreLookup([&](const QString& core) {
        looked.append(core);
        return false;
    });
    int installs = 0;
    activation.setInstaller([&](QString, QString) -> QCoro::Task<std::optional<int>> {
        ++installs;
        co_return 0;
    });
    Outcome outcome(activation);
    activation.submitActivation(u"app.quelt.mac.tunnel"_s);
    waitFor([&] { return outcome.ended(); });
    EXPECT_EQ(outcome.approvals, 0);
    EXPECT_EQ(installs, 0);
    EXPECT_EQ(looked, QStringList{u"xray"_s});
    const TunnelError noCore{ServiceActivation::serviceDomain(), 3,
                             u"Ядро подключения не найдено. Установи Xray и попробуй ещё раз."_s};
    EXPECT_EQ(outcome.failed, QList<TunnelError>{noCore});
}

// The core is looked for where the service looks: never on PATH.
TEST(ServiceInstallation, TheCoreIsLookedForWhereTheServiceLooks) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString core = folder.filePath(u"xray"_s);
    QFile file(core);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(ServiceActivation::coreInstalled(core));
    EXPECT_FALSE(ServiceActivation::coreInstalled(folder.filePath(u"missing"_s)));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(folder.path()));
    EXPECT_EQ(ServiceActivation::coreInstalled(u"xray"_s),
              QFileInfo::exists(u"/usr/local/bin/xray"_s) ||
                  QFileInfo::exists(u"/usr/bin/xray"_s) || QFileInfo::exists(u"/bin/xray"_s));
    qputenv("PATH", path);
    for (const QString& bad : {u""_s, u"bin/xray"_s, u"../xray"_s})
        EXPECT_FALSE(ServiceActivation::coreInstalled(bad)) << bad.toStdString();
}

// While the installed service starts nothing is to be approved, and the
// activation says so; where no systemd runs to start it, the failure says
// how to start it by hand.
TEST_F(ServiceTunnelTest, TheStartingServiceIsToldAndWithoutSystemdHowToStartIt) {
    for (const bool systemd : {true, false}) {
        SCOPED_TRACE(systemd ? "systemd" : "no systemd");
        service_.reset();
        QTemporaryDir machine;
        ASSERT_TRUE(machine.isValid());
        ServiceActivation activation(socket_);
        activation.setStartWaitMs(500);
        activation.setServiceProgram(u"/opt/vesk/vesk-tunneld"_s);
        activation.setCoreLookup([](const QString&) { return true; });
        activation.setSystemdFolder(systemd ? machine.path() : machine.filePath(u"none"_s));
        activation.setInstaller(
            [](QString, QString) -> QCoro::Task<std::optional<int>> { co_return 0; });
        QList<bool> starting;
        QObject::connect(&activation, &ExtensionActivation::startingChanged,
                         [&](bool now) { starting.append(now); });
        Outcome outcome(activation);
        activation.submitActivation(u"app.quelt.mac.tunnel"_s);
        waitFor([&] { return outcome.approvals == 1; });
        activation.submitActivation(u"app.quelt.mac.tunnel"_s);
        waitFor([&] { return outcome.ended(); });
        EXPECT_EQ(starting, (QList<bool>{true, false}));
        ASSERT_EQ(outcome.failed.size(), 1);
        EXPECT_EQ(outcome.failed.first().code, 9);
        EXPECT_EQ(outcome.failed.first().description,
                  systemd ? u"Служба подключения установлена, но не запустилась."_s
                          : u"Служба подключения установлена, но systemd здесь не запускает её. "
                            u"Запусти её от имени root: /usr/local/libexec/vesk/vesk-tunneld "
                            u"--allow-uid "_s +
                                QString::number(::getuid()) + u" — и подключись снова."_s);
    }
}

// A program with a known text: it writes where it ran from and how, then
// ends with 7.
QByteArray recordingProgram(const QString& record) {
    return "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" + record.toUtf8() +
           "'\nls -ld \"$(dirname \"$0\")\" >> '" + record.toUtf8() + "'\nexit 7\n";
}

QString sha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// pkexec, as the system's PATH finds it: a stand-in first on PATH records
// what it was asked to run. It runs the system's shell with a fixed text, and
// the program beside the application only as an argument of it.
TEST(ServiceInstallation, PkexecRunsOnlyTheSystemsShellWithAFixedText) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString record = folder.filePath(u"asked"_s);
    QFile standIn(folder.filePath(u"pkexec"_s));
    ASSERT_TRUE(standIn.open(QIODevice::WriteOnly));
    standIn.write("#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + record.toUtf8() + "'\nexit 3\n");
    standIn.close();
    standIn.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                           QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(folder.path()) + ':' + path);
    const QString program = u"/home/someone/Vesk/vesk-tunneld; touch /tmp/x"_s;
    const std::optional<int> code =
        quelt::test::run(ServiceActivation::approvedInstall(program, u"xray"_s));
    qputenv("PATH", path);
    EXPECT_EQ(code, 3);

    QFile asked(record);
    ASSERT_TRUE(asked.open(QIODevice::ReadOnly));
    QList<QByteArray> arguments = asked.readAll().split('\0');
    arguments.removeLast();
    ASSERT_EQ(arguments.size(), 8);
    EXPECT_EQ(arguments[0], "/bin/sh");
    struct stat shell {};
    ASSERT_EQ(::stat("/bin/sh", &shell), 0);
    EXPECT_EQ(shell.st_uid, 0u);
    EXPECT_EQ(shell.st_mode & 022, 0u);
    EXPECT_EQ(arguments[1], "-c");
    EXPECT_EQ(QString::fromUtf8(arguments[2]),
              ServiceActivation::installArguments(u"/elsewhere"_s, u"xray"_s).at(2))
        << "the text is the same whatever the program";
    EXPECT_FALSE(arguments[2].contains("Vesk"));
    EXPECT_EQ(QString::fromUtf8(arguments[4]), program);
    EXPECT_EQ(arguments[6], "xray");
    EXPECT_EQ(arguments[7], "/usr/local/libexec/vesk");

    // No pkexec on PATH: nothing runs.
    qputenv("PATH", QFile::encodeName(folder.filePath(u"empty"_s)));
    const std::optional<int> none =
        quelt::test::run(ServiceActivation::approvedInstall(program, u"xray"_s));
    qputenv("PATH", path);
    EXPECT_EQ(none, std::nullopt);
}

// The text pkexec runs as root, run here as root with a folder of the test's
// own in place of the installation folder: only a copy whose hash is the
// expected one runs, from a fresh folder only root can enter, and that folder
// is gone afterwards.
TEST(ServiceInstallation, OnlyACheckedCopyRunsAsRoot) {
    if (::geteuid() != 0) GTEST_SKIP() << "the installation's text runs as root";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString record = folder.filePath(u"ran"_s);
    const QString program = folder.filePath(u"Vesk/vesk-tunneld"_s);
    QDir().mkpath(QFileInfo(program).absolutePath());
    const QByteArray text = recordingProgram(record);
    QFile file(program);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                        QFileDevice::ReadOther | QFileDevice::ExeOther);
    const QString installFolder = folder.filePath(u"libexec/vesk"_s);

    const struct {
        QString program;
        QString hash;
        int exitCode;
        bool runs;
    } cases[] = {
        {program, sha256(text), 7, true},
        {program, sha256(text + "swapped"), 5, false},
        {program, sha256(text).toUpper(), 5, false},
        {program, sha256(text) + u"; touch "_s + record, 5, false},
        {program, u""_s, 5, false},
        {folder.filePath(u"missing"_s), sha256(text), 2, false},
    };
    for (const auto& c : cases) {
        QFile::remove(record);
        QStringList arguments = ServiceActivation::installArguments(c.program, u"xray"_s);
        arguments[5] = c.hash;
        arguments[7] = installFolder;
        QProcess shell;
        shell.start(arguments.takeFirst(), arguments);
        ASSERT_TRUE(shell.waitForFinished(20000));
        EXPECT_EQ(shell.exitCode(), c.exitCode) << c.hash.toStdString();
        EXPECT_EQ(QFile::exists(record), c.runs) << c.hash.toStdString();
        if (c.runs) {
            QFile ran(record);
            ASSERT_TRUE(ran.open(QIODevice::ReadOnly));
            const QList<QByteArray> lines = ran.readAll().split('\n');
            ASSERT_GE(lines.size(), 7);
            EXPECT_TRUE(lines[0].startsWith(QFile::encodeName(installFolder) + "/.install."))
                << lines[0].toStdString();
            EXPECT_TRUE(lines[0].endsWith("/vesk-tunneld"));
            EXPECT_EQ(lines.mid(1, 5), (QList<QByteArray>{"--install", "--core", "xray", "--sha256",
                                                          c.hash.toLatin1()}));
            EXPECT_TRUE(lines[6].startsWith("drwx------ ")) << lines[6].toStdString();
            EXPECT_TRUE(lines[6].contains(" root root ")) << lines[6].toStdString();
        }
        // Nothing staged is left behind; the folder itself is root's alone.
        EXPECT_EQ(
            QDir(installFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList());
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(installFolder).constData(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_mode & 07777, 0755u);
    }
}

// The text refuses an installation folder, or a parent of it, that is a
// link or that someone other than root owns or may write: the copy would
// follow it, or be swapped there. Nothing runs and nothing is copied.
TEST(ServiceInstallation, AnInstallationFolderThatIsNotRootsAloneIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "the installation's text runs as root";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString record = folder.filePath(u"ran"_s);
    const QString program = folder.filePath(u"Vesk/vesk-tunneld"_s);
    QDir().mkpath(QFileInfo(program).absolutePath());
    const QByteArray text = recordingProgram(record);
    QFile file(program);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString elsewhere = folder.filePath(u"elsewhere"_s);

    const struct {
        const char* what;
        std::function<void(const QString& parent, const QString& install)> make;
    } cases[] = {
        {"a link at the folder",
         [&](const QString& parent, const QString& install) {
             QDir().mkpath(parent);
             QFile::link(elsewhere, install);
         }},
        {"a link at its parent",
         [&](const QString& parent, const QString&) { QFile::link(elsewhere, parent); }},
        {"a folder of another account",
         [](const QString&, const QString& install) {
             QDir().mkpath(install);
             [[maybe_unused]] const int changed =
                 ::chown(QFile::encodeName(install).constData(), 65534, 65534);
         }},
        {"a folder anyone may write",
         [](const QString&, const QString& install) {
             QDir().mkpath(install);
             ::chmod(QFile::encodeName(install).constData(), 0777);
         }},
        {"a parent anyone may write",
         [](const QString& parent, const QString&) {
             QDir().mkpath(parent);
             ::chmod(QFile::encodeName(parent).constData(), 0777);
         }},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(elsewhere).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        QFile::remove(record);
        const QString parent = folder.filePath(u"libexec%1"_s.arg(++n));
        const QString install = parent + u"/vesk"_s;
        c.make(parent, install);
        QStringList arguments = ServiceActivation::installArguments(program, u"xray"_s);
        arguments[5] = sha256(text);
        arguments[7] = install;
        QProcess shell;
        shell.start(arguments.takeFirst(), arguments);
        ASSERT_TRUE(shell.waitForFinished(20000));
        EXPECT_EQ(shell.exitCode(), int(quelt::TunnelWire::InstallExit::folderUnsafe));
        EXPECT_FALSE(QFile::exists(record));
        EXPECT_EQ(QDir(elsewhere).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList());
    }
}

// A service at the socket that answers only the version operation, as
// `answer` says: what an installed service of some build tells.
class VersionService {
public:
    // A watch or status request is answered with `status`.
    explicit VersionService(const QString& socket,
                            int status = quelt::TunnelWire::Status::disconnected) {
        QDir().mkpath(QFileInfo(socket).absolutePath());
        QLocalServer::removeServer(socket);
        listening_ = server_.listen(socket);
        QObject::connect(&server_, &QLocalServer::newConnection, [this, status] {
            while (QLocalSocket* peer = server_.nextPendingConnection()) {
                QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
                QObject::connect(peer, &QLocalSocket::readyRead, [this, peer, status] {
                    if (!peer->canReadLine()) return;
                    const auto request = quelt::TunnelWire::objectOf(peer->readLine());
                    const auto operation =
                        request ? quelt::TunnelWire::operationOf(*request) : std::nullopt;
                    if (operation == quelt::TunnelWire::Operation::version) {
                        peer->write(quelt::TunnelWire::line(answer));
                        ++versionsAnswered;
                    }
                    if (operation == quelt::TunnelWire::Operation::watch ||
                        operation == quelt::TunnelWire::Operation::status)
                        peer->write(quelt::TunnelWire::line(quelt::TunnelWire::statusAnswer(
                            {quelt::TunnelWire::Status(status), std::nullopt})));
                });
            }
        });
    }
    bool isListening() const { return listening_; }

    QJsonObject answer;
    int versionsAnswered = 0;

private:
    QLocalServer server_;
    bool listening_ = false;
};

QJsonObject versionAnswer(const std::optional<QString>& build) {
    return quelt::TunnelWire::versionAnswer(build);
}

// The build the application would install is the SHA-256 of the program
// beside it; a service that answers as another build, older or newer, or
// too old to tell its build, is replaced through the card, its press and
// the installation step, and only the new build's answer ends the wait.
TEST_F(ServiceTunnelTest, OnlyTheBundlesBuildIsKeptAnyOtherIsReplacedAfterThePress) {
    const QByteArray bundled = "the service program beside this application";
    const QString program = folder_.filePath(u"Vesk/vesk-tunneld"_s);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(program).absolutePath()));
    QFile file(program);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bundled);
    file.close();
    const QString build = sha256(bundled);
    const QJsonObject same = versionAnswer(build);

    const struct {
        const char* what;
        QJsonObject installed;
        bool kept;
        // What the card said before the press (the update's words), and
        // after the installation.
        QList<bool> due;
        // What answers once the installation step ran; nothing: the old
        // service goes on answering.
        std::optional<QJsonObject> afterwards;
    } cases[] = {
        {"the same build", same, true, {false}, std::nullopt},
        {"an older build", versionAnswer(sha256("an older program")), false, {true, false}, same},
        {"a newer build", versionAnswer(u"f0"_s.repeated(32)), false, {true, false}, same},
        {"a service without the build",
         QJsonObject{{u"ok"_s, true}, {u"version"_s, 1}},
         false,
         {true, false},
         same},
        {"the same build in capitals", versionAnswer(build.toUpper()), false, {true, false}, same},
        // The card goes once the installation ran: only the new service's
        // start is left, which no second password would do.
        {"an old service that is never replaced",
         versionAnswer(sha256("an older program")),
         false,
         {true, false},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VersionService service(socket_);
        ASSERT_TRUE(service.isListening());
        service.answer = c.installed;
        ServiceActivation activation(socket_);
        activation.setStartWaitMs(700);
        activation.setCore(u"/opt/core/xray"_s);
        activation.setCoreLookup([](const QString&) { return true; });
        activation.setSystemdFolder(QDir::rootPath());
        activation.setServiceProgram(program);
        QStringList asked;
        activation.setInstaller(
            [&](QString installed, QString core) -> QCoro::Task<std::optional<int>> {
                asked = {installed, core};
                if (c.afterwards) service.answer = *c.afterwards;
                co_return 0;
            });
        QList<bool> due;
        QObject::connect(&activation, &ExtensionActivation::updateDue,
                         [&](bool now) { due.append(now); });
        int dueAtApproval = -1;
        QObject::connect(&activation, &ExtensionActivation::needsApproval,
                         [&] { dueAtApproval = int(due.value(due.size() - 1, false)); });
        Outcome outcome(activation);
        activation.submitActivation(u"app.quelt.mac.tunnel"_s);
        if (c.kept) {
            waitFor([&] { return outcome.ended(); });
            EXPECT_EQ(outcome.finished, QList<int>{ExtensionActivation::completed});
            EXPECT_EQ(outcome.approvals, 0);
            EXPECT_TRUE(asked.isEmpty());
            EXPECT_EQ(due, c.due);
            continue;
        }
        waitFor([&] { return outcome.approvals == 1; });
        ASSERT_EQ(outcome.approvals, 1);
        // The card asked in the update's words; nothing ran before the press.
        EXPECT_EQ(dueAtApproval, 1);
        EXPECT_TRUE(asked.isEmpty());
        EXPECT_FALSE(outcome.ended());
        activation.submitActivation(u"app.quelt.mac.tunnel"_s);
        waitFor([&] { return outcome.ended(); });
        EXPECT_EQ(asked, (QStringList{program, u"/opt/core/xray"_s}));
        EXPECT_EQ(due, c.due);
        if (c.afterwards) {
            EXPECT_EQ(outcome.finished, QList<int>{ExtensionActivation::completed});
            EXPECT_TRUE(outcome.failed.isEmpty());
        } else {
            EXPECT_TRUE(outcome.finished.isEmpty());
            const TunnelError silent{ServiceActivation::serviceDomain(), 9,
                                     u"Служба подключения установлена, но не запустилась."_s};
            EXPECT_EQ(outcome.failed, QList<TunnelError>{silent});
        }
    }
}

// The watch follows the service that answers the socket now: one that took
// the socket's path over while the watched one still runs is followed
// within seconds, never the stale process.
TEST_F(ServiceTunnelTest, TheWatchFollowsTheServiceThatTookTheSocketOver) {
    const VersionService first(socket_, quelt::TunnelWire::Status::connected);
    ASSERT_TRUE(first.isListening());
    ServiceTunnelPreferences preferences(socket_);
    waitFor([&] { return preferences.connection()->status() == TunnelSession::connected; });
    ASSERT_EQ(preferences.connection()->status(), TunnelSession::connected);

    const VersionService second(socket_, quelt::TunnelWire::Status::disconnected);
    ASSERT_TRUE(second.isListening());
    waitFor([&] { return preferences.connection()->status() == TunnelSession::disconnected; },
            30000);
    EXPECT_EQ(preferences.connection()->status(), TunnelSession::disconnected);
}

// Where systemd does not run, the service installed by an update is not
// started by anyone, and the older one still answers: the sentence says to
// start the new one as root, which takes over from the older one. It never
// says to stop the older one first: that would lift a kept-on tunnel's lock
// until the user connected again.
TEST_F(ServiceTunnelTest, WithoutSystemdAnUpdateSaysToStartTheNewServiceWhichTakesOver) {
    const QString program = folder_.filePath(u"Vesk/vesk-tunneld"_s);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(program).absolutePath()));
    QFile file(program);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("the service program beside this application");
    file.close();
    VersionService older(socket_);
    ASSERT_TRUE(older.isListening());
    older.answer = versionAnswer(sha256("an older program"));

    QTemporaryDir machine;
    ASSERT_TRUE(machine.isValid());
    ServiceActivation activation(socket_);
    activation.setStartWaitMs(500);
    activation.setServiceProgram(program);
    activation.setCoreLookup([](const QString&) { return true; });
    activation.setSystemdFolder(machine.filePath(u"none"_s));
    activation.setInstaller(
        [](QString, QString) -> QCoro::Task<std::optional<int>> { co_return 0; });
    Outcome outcome(activation);
    activation.submitActivation(u"app.quelt.mac.tunnel"_s);
    waitFor([&] { return outcome.approvals == 1; });
    activation.submitActivation(u"app.quelt.mac.tunnel"_s);
    waitFor([&] { return outcome.ended(); });
    ASSERT_EQ(outcome.failed.size(), 1);
    EXPECT_EQ(outcome.failed.first().code, 9);
    EXPECT_EQ(outcome.failed.first().description,
              u"Служба подключения обновлена, но systemd здесь не перезапускает её, и прежняя "
              u"служба ещё работает. Запусти новую от имени root: "
              u"/usr/local/libexec/vesk/vesk-tunneld --allow-uid "_s +
                  QString::number(::getuid()) +
                  u" — она сменит прежнюю, не открывая сеть в промежутке. Если подключение не "
                  u"вернётся само, подключись снова."_s);
    EXPECT_FALSE(outcome.failed.first().description.contains(u"--stop"_s));
}

// Looking at the installed service asks nothing and installs nothing: it
// only tells whether an update is due. A silent service is no update.
TEST_F(ServiceTunnelTest, TheCheckOfTheInstalledServiceOnlyTellsWhetherAnUpdateIsDue) {
    const QString program = QCoreApplication::applicationFilePath();
    const struct {
        const char* what;
        std::optional<QJsonObject> installed;  // none: nothing answers
        QList<bool> due;
    } cases[] = {
        {"the running program's build", std::nullopt, {false}},
        {"another build", versionAnswer(sha256("another program")), {true}},
        {"no build", QJsonObject{{u"ok"_s, true}, {u"version"_s, 1}}, {true}},
        {"a refusal",
         quelt::TunnelWire::refusal(quelt::TunnelWire::ErrorCode::notAllowed, u"-"_s),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<VersionService> fake;
        if (c.installed) {
            service_.reset();
            fake = std::make_unique<VersionService>(socket_);
            fake->answer = *c.installed;
        } else {
            // The real service, whose program is the one the application
            // would install.
            startService();
        }
        ServiceActivation activation(socket_);
        activation.setServiceProgram(program);
        int approvals = 0;
        QObject::connect(&activation, &ExtensionActivation::needsApproval, [&] { ++approvals; });
        QList<bool> due;
        QObject::connect(&activation, &ExtensionActivation::updateDue,
                         [&](bool now) { due.append(now); });
        activation.checkInstalled();
        if (c.due.isEmpty()) {
            // Nothing is told: once the answer is out, the time a slow
            // machine takes to read it passes without a word.
            ASSERT_TRUE(waitFor([&] { return fake->versionsAnswered > 0; }, 30000));
            waitFor([&] { return !due.isEmpty(); }, 10000);
        } else {
            waitFor([&] { return !due.isEmpty(); }, 30000);
        }
        EXPECT_EQ(due, c.due);
        EXPECT_EQ(approvals, 0);
        service_.reset();
    }
}

// The service tells which build it is: the SHA-256 of the program it runs.
TEST_F(ServiceTunnelTest, TheServiceTellsTheBuildOfItsOwnProgram) {
    startService();
    QFile self(QCoreApplication::applicationFilePath());
    ASSERT_TRUE(self.open(QIODevice::ReadOnly));
    const std::optional<QJsonObject> answer = quelt::test::run(ServiceRequest::ask(
        socket_, quelt::TunnelWire::request(quelt::TunnelWire::Operation::version), 30000));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(quelt::TunnelWire::versionOf(*answer),
              (quelt::TunnelWire::VersionReport{quelt::TunnelWire::protocolVersion,
                                                sha256(self.readAll())}));
    EXPECT_EQ(quelt::test::run(ServiceActivation::buildOf(self.fileName())),
              answer->value(u"build"_s).toString());
    EXPECT_EQ(quelt::test::run(ServiceActivation::buildOf(folder_.filePath(u"missing"_s))),
              std::nullopt);
}

}  // namespace
}  // namespace vesk::platform
