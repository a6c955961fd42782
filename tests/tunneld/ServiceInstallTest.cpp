// The units --install writes, read as systemd reads them.
#include "TestSupport.h"

#include "ServiceInstall.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace vesk::tunnel {
namespace {

using namespace Qt::StringLiterals;

TEST(ServiceInstall, TheServiceRunsWithNoPrivilegeToSpare) {
    const QString unit = ServiceInstall::serviceUnit(u"/usr/local/bin/xray"_s, 1000);
    const QStringList lines = unit.split(u'\n');
    EXPECT_TRUE(lines.contains(
        u"ExecStart=/usr/local/libexec/vesk/vesk-tunneld --core /usr/local/bin/xray --allow-uid 1000"_s));
    for (const QString& line :
         {u"CapabilityBoundingSet=CAP_NET_ADMIN CAP_SETUID CAP_SETGID CAP_SETPCAP CAP_KILL "
          "CAP_SYS_ADMIN"_s,
          u"NoNewPrivileges=yes"_s, u"ProtectSystem=strict"_s, u"ProtectHome=yes"_s,
          u"PrivateTmp=yes"_s, u"StateDirectory=vesk"_s, u"StateDirectoryMode=0700"_s,
          u"DevicePolicy=closed"_s, u"DeviceAllow=/dev/net/tun rw"_s,
          u"RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6 AF_NETLINK"_s,
          u"SystemCallArchitectures=native"_s, u"LockPersonality=yes"_s,
          u"MemoryDenyWriteExecute=yes"_s, u"RestrictNamespaces=mnt"_s})
        EXPECT_TRUE(lines.contains(line)) << line.toStdString();
    // Nothing is writable beyond the state folder but the interfaces'
    // network settings.
    for (const QString& line : lines)
        if (line.startsWith(u"ReadWritePaths="_s))
            EXPECT_EQ(line, u"ReadWritePaths=-/proc/sys/net/ipv4/conf -/proc/sys/net/ipv6/conf"_s);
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

TEST(ServiceInstall, SystemdRatesTheServiceAtLeastOk) {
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
    EXPECT_LE(level.captured(1).toDouble(), 3.5) << output.toStdString();
    EXPECT_EQ(level.captured(2), u"OK"_s);
}

}  // namespace
}  // namespace vesk::tunnel
