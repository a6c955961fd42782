// The units --install writes, read as systemd reads them.
#include "TestSupport.h"

#include "ServiceInstall.h"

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

TEST(ServiceInstall, SystemdRatesTheServiceWellWithinOk) {
    const QString analyze = QStandardPaths::findExecutable(u"systemd-analyze"_s);
    if (analyze.isEmpty()) GTEST_SKIP() << "no systemd-analyze";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(u"vesk-tunneld.service"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ServiceInstall::serviceUnit(u"/usr/local/bin/xray"_s, 1000).toUtf8());
    file.close();

    QProcess run;
    run.start(analyze, {u"security"_s, u"--offline=yes"_s, u"--no-pager"_s, path});
    ASSERT_TRUE(run.waitForFinished(30000));
    const QString output = QString::fromUtf8(run.readAllStandardOutput());
    const QRegularExpressionMatch level =
        QRegularExpression(u"Overall exposure level for \\S+: ([0-9.]+) (\\S+)"_s).match(output);
    ASSERT_TRUE(level.hasMatch()) << output.toStdString();
    EXPECT_LE(level.captured(1).toDouble(), 2.8) << output.toStdString();
    EXPECT_EQ(level.captured(2), u"OK"_s);
}

}  // namespace
}  // namespace vesk::tunnel
