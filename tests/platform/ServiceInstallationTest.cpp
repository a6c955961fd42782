// The installation step: where the core is looked for, what pkexec is asked
// to run, and the text it runs as root, which copies only a checked program
// into a folder that is root's alone.
#include "ServiceTunnelFixture.h"

#include <QFile>
#include <QProcess>

#include <functional>

#include <sys/stat.h>

namespace vesk::platform::servicetunnel {
namespace {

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

// A program with a known text: it writes where it ran from and how, then
// ends with 7.
QByteArray recordingProgram(const QString& record) {
    return "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" + record.toUtf8() +
           "'\nls -ld \"$(dirname \"$0\")\" >> '" + record.toUtf8() + "'\nexit 7\n";
}

// A folder of the test's own whose service program beside the application
// is the recording program: it writes to `record` where it ran from.
struct RecordingMachine {
    QTemporaryDir folder;
    QString record = folder.filePath(u"ran"_s);
    QString program = folder.filePath(u"Vesk/vesk-tunneld"_s);
    QByteArray text = recordingProgram(record);
    bool placed = folder.isValid() && !quelt::test::placeServiceProgram(program, text).isEmpty();
};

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
    RecordingMachine machine;
    ASSERT_TRUE(machine.placed);
    const auto& [folder, record, program, text, placed] = machine;
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                       QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                       QFileDevice::ExeOther);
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
    RecordingMachine machine;
    ASSERT_TRUE(machine.placed);
    const auto& [folder, record, program, text, placed] = machine;
    QFile::setPermissions(program,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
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

}  // namespace
}  // namespace vesk::platform::servicetunnel
