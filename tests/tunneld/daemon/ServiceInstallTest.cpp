// The units --install writes, read as systemd reads them.
#include "TestSupport.h"

#include "daemon/ServiceInstall.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace vesk::tunnel {
namespace {

using namespace Qt::StringLiterals;

TEST(ServiceInstall, TheServiceRunsWithNoPrivilegeToSpare) {
    const QString unit = ServiceInstall::serviceUnit(u"/usr/local/bin/xray"_s, 1000);
    const QStringList lines = unit.split(u'\n');
    EXPECT_TRUE(lines.contains(
        u"ExecStart=/usr/local/libexec/vesk/vesk-tunneld --core /usr/local/bin/xray --allow-uid 1000"_s));
    for (const QString& line :
         {u"CapabilityBoundingSet=CAP_NET_ADMIN CAP_SETUID CAP_SETGID CAP_SETPCAP CAP_KILL"_s,
          u"NoNewPrivileges=yes"_s, u"ProtectSystem=strict"_s, u"ProtectHome=yes"_s,
          u"PrivateTmp=yes"_s, u"StateDirectory=vesk"_s, u"StateDirectoryMode=0700"_s,
          u"DevicePolicy=closed"_s, u"DeviceAllow=/dev/net/tun rw"_s,
          u"ProtectKernelTunables=yes"_s,
          u"RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6 AF_NETLINK"_s,
          u"SystemCallArchitectures=native"_s, u"LockPersonality=yes"_s,
          u"MemoryDenyWriteExecute=yes"_s, u"RestrictNamespaces=yes"_s,
          u"SystemCallFilter=@system-service"_s})
        EXPECT_TRUE(lines.contains(line)) << line.toStdString();
    // No mount of its own, so no privilege for one: the core's resolver file
    // is the unit's read-only bind, made by a step before the service.
    EXPECT_FALSE(unit.contains(u"CAP_SYS_ADMIN"_s));
    EXPECT_FALSE(unit.contains(u"@mount"_s));
    EXPECT_TRUE(lines.contains(
        u"ExecStartPre=/usr/local/libexec/vesk/vesk-tunneld --prepare-resolver --state /var/lib/vesk"_s));
    EXPECT_TRUE(lines.contains(
        u"BindReadOnlyPaths=-/var/lib/vesk/core-resolv.conf:/run/systemd/resolve/stub-resolv.conf"_s));
    // Nothing is writable beyond the state folder: no setting of the kernel's.
    for (const QString& line : lines) {
        EXPECT_FALSE(line.startsWith(u"ReadWritePaths="_s)) << line.toStdString();
        EXPECT_FALSE(line.startsWith(u"BindPaths="_s)) << line.toStdString();
    }
}

TEST(ServiceInstall, CopiesOnlyTheProgramTheApplicationWasBuiltWith) {
    const QByteArray program =
        "\x7f"
        "ELF program";
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(program, QCryptographicHash::Sha256).toHex());
    const struct {
        QString expected;
        bool matches;
    } cases[] = {
        {hash, true},
        {hash.toUpper(), true},
        {QString(), false},      // an application that names none
        {hash.left(63), false},  // cut short
        {hash.left(63) + u"0"_s, hash.endsWith(u'0')},
        {hash + hash, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ServiceInstall::matches(program, c.expected), c.matches)
            << c.expected.toStdString();
    EXPECT_FALSE(ServiceInstall::matches(program + ' ', hash));
}

// A core that is missing and one that is there but unsafe are told apart:
// each has its own exit code, and so its own sentence for the user.
TEST(ServiceInstall, AMissingCoreAndAnUnsafeOneAreToldApart) {
    if (::geteuid() != 0) GTEST_SKIP() << "root-owned cores are made as root";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString root = folder.path();
    const auto make = [&](const QString& name, mode_t mode, uid_t owner = 0) {
        const QString path = root + u"/"_s + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("#!/bin/sh\n");
        file.close();
        ::chmod(QFile::encodeName(path).constData(), mode);
        [[maybe_unused]] const int changed =
            ::chown(QFile::encodeName(path).constData(), owner, owner);
        return path;
    };
    const QString safe = make(u"safe/xray"_s, 0755);
    const QString writable = make(u"writable/xray"_s, 0757);
    const QString foreign = make(u"foreign/xray"_s, 0755, 65534);
    const QString openFolder = make(u"open/xray"_s, 0755);
    ::chmod(QFile::encodeName(root + u"/open"_s).constData(), 0777);
    const QString blank = make(u"with blank/xray"_s, 0755);

    using Checked = std::variant<QString, ServiceInstall::Result>;
    const struct {
        QString core;
        Checked expected;
    } cases[] = {
        {safe, Checked(safe)},
        {root + u"/missing/xray"_s, Checked(ServiceInstall::coreMissing)},
        {u"no-such-core-anywhere"_s, Checked(ServiceInstall::coreMissing)},
        {writable, Checked(ServiceInstall::coreUnsafe)},
        {foreign, Checked(ServiceInstall::coreUnsafe)},
        {openFolder, Checked(ServiceInstall::coreUnsafe)},
        {blank, Checked(ServiceInstall::coreUnsafe)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ServiceInstall::coreProgram(c.core), c.expected) << c.core.toStdString();
    // The codes are the wire's, which the application reads.
    EXPECT_EQ(int(ServiceInstall::coreUnsafe), int(quelt::TunnelWire::InstallExit::coreUnsafe));
    EXPECT_NE(int(ServiceInstall::coreUnsafe), int(ServiceInstall::coreMissing));
}

// A kept-on tunnel is closed before any network comes up: the boot step runs
// after the firewall's own loading (whose ruleset file flushes the whole
// ruleset) and before the network; the service, which starts the core, once
// the network is there.
TEST(ServiceInstall, TheBootStepClosesAKeptOnTunnelBeforeAnyNetwork) {
    const QStringList boot = ServiceInstall::bootUnit().split(u'\n');
    for (const QString& line :
         {u"DefaultDependencies=no"_s,
          u"After=local-fs.target nftables.service firewalld.service"_s,
          u"Before=network-pre.target shutdown.target"_s, u"Wants=network-pre.target"_s,
          u"Type=oneshot"_s,
          u"ExecStart=/usr/local/libexec/vesk/vesk-tunneld --close-kept --state /var/lib/vesk"_s,
          u"CapabilityBoundingSet=CAP_NET_ADMIN"_s, u"StateDirectory=vesk"_s,
          u"ProtectSystem=strict"_s, u"WantedBy=sysinit.target"_s})
        EXPECT_TRUE(boot.contains(line)) << line.toStdString();
    const QStringList service =
        ServiceInstall::serviceUnit(u"/usr/local/bin/xray"_s, 1000).split(u'\n');
    EXPECT_TRUE(service.contains(u"After=network.target vesk-tunneld-boot.service"_s));
    EXPECT_EQ(ServiceInstall::bootUnitPath(), u"/etc/systemd/system/vesk-tunneld-boot.service"_s);
}

// The units as --install writes them, in a folder of their own, naming the
// program of this build (systemd checks that it is there).
QStringList writtenUnits(const QTemporaryDir& folder) {
    const QList<std::pair<QString, QString>> units{
        {ServiceInstall::serviceUnitPath(),
         ServiceInstall::serviceUnit(u"/usr/local/bin/xray"_s, 1000)},
        {ServiceInstall::bootUnitPath(), ServiceInstall::bootUnit()},
        {ServiceInstall::socketUnitPath(), ServiceInstall::socketUnit()},
    };
    QStringList paths;
    for (const auto& [installed, text] : units) {
        const QString path = folder.filePath(QFileInfo(installed).fileName());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return {};
        file.write(QString(text)
                       .replace(ServiceInstall::installedProgram(), QStringLiteral(VESK_TUNNELD))
                       .toUtf8());
        paths.append(path);
    }
    return paths;
}

// systemd-analyze run on the units --install writes; its exit code and all
// it printed. Nothing when there is no systemd-analyze.
std::optional<std::pair<int, QString>> analyzed(const QStringList& arguments, int unit = -1) {
    const QString analyze = QStandardPaths::findExecutable(u"systemd-analyze"_s);
    QTemporaryDir folder;
    const QStringList units = writtenUnits(folder);
    if (analyze.isEmpty() || units.size() != 3) return std::nullopt;
    QProcess run;
    run.start(analyze, arguments + (unit < 0 ? units : QStringList{units.at(unit)}));
    if (!run.waitForFinished(30000)) return std::pair{-1, QString()};
    return std::pair{run.exitCode(),
                     QString::fromUtf8(run.readAllStandardOutput() + run.readAllStandardError())};
}

TEST(ServiceInstall, SystemdVerifiesTheWrittenUnits) {
    const auto verified = analyzed({u"verify"_s, u"--man=no"_s});
    if (!verified) GTEST_SKIP() << "no systemd-analyze";
    const auto& [code, said] = *verified;
    EXPECT_EQ(code, 0) << said.toStdString();
    // The system's own units may have their say; ours none.
    EXPECT_FALSE(said.contains(u"vesk"_s)) << said.toStdString();
}

TEST(ServiceInstall, SystemdRatesTheServiceWellWithinOk) {
    // The service and its boot step.
    for (const int unit : {0, 1}) {
        SCOPED_TRACE(unit);
        const auto rated = analyzed({u"security"_s, u"--offline=yes"_s, u"--no-pager"_s}, unit);
        if (!rated) GTEST_SKIP() << "no systemd-analyze";
        const QString& output = rated->second;
        const QRegularExpressionMatch level =
            QRegularExpression(u"Overall exposure level for \\S+: ([0-9.]+) (\\S+)"_s)
                .match(output);
        ASSERT_TRUE(level.hasMatch()) << output.toStdString();
        EXPECT_LE(level.captured(1).toDouble(), 2.8) << output.toStdString();
        EXPECT_EQ(level.captured(2), u"OK"_s);
    }
}

}  // namespace
}  // namespace vesk::tunnel
