// The desktop entry that `make run` installs: the desktop must read back the
// program's path from it whatever the path holds, and the two schemes must
// open with it.
#include "DesktopEntry.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <functional>

using namespace vesk;
using namespace Qt::StringLiterals;

namespace {

// Runs the installer script as a child process in a throwaway home and checks the files it leaves
// there. Each test creates an empty program file, hands its path to install(), requires exit code
// 0, then reads back the desktop entry or mimeapps.list. The temporary home has to outlive those
// reads, because its destructor deletes the directory.
struct Installed {
    int code = -1;
    QString error;
};

Installed install(const QTemporaryDir& home, const QString& program) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, home.path());
    // The XDG variables win over the defaults derived from HOME, and the inherited environment may
    // already set them. Without these two overrides a run could write into the real user's
    // folders.
    env.insert(u"XDG_DATA_HOME"_s, home.filePath(u"data"_s));
    env.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
    // Only the basic tools: the script's own fallback writes the defaults.
    env.insert(u"PATH"_s, u"/usr/bin:/bin"_s);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QUELT_SOURCE_ROOT "/tools/install-desktop-entry.sh"), {program});
    p.waitForFinished(30'000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
}

QString read(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as empty text, so a check for expected content fails
    // there.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST(DesktopEntryInstall, TheDesktopReadsBackAnyProgramPath) {
    if (QFile::exists(u"/usr/bin/xdg-mime"_s)) GTEST_SKIP() << "xdg-mime writes the defaults here";
    // Unescaped, the third name is quote" back\slash $HOME `x`. It gathers the characters that
    // need escaping inside a quoted Exec argument, and $HOME has to stay literal text.
    for (const QString& folder :
         {u"plain"_s, u"with space"_s, u"quote\" back\\slash $HOME `x`"_s, u"кириллица"_s}) {
        QTemporaryDir home;
        ASSERT_TRUE(QDir(home.path()).mkpath(folder));
        const QString program = QDir(home.filePath(folder)).filePath(u"vesk"_s);
        QFile f(program);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();

        const Installed done = install(home, program);
        ASSERT_EQ(done.code, 0) << done.error.toStdString();
        const QString file = home.filePath(u"data/applications/app.quelt.mac.desktop"_s);
        const auto entry = platform::DesktopEntry::read(file);
        ASSERT_TRUE(entry) << folder.toStdString();
        EXPECT_EQ(entry->name, u"Vesk"_s);
        const auto exec = platform::DesktopEntry::splitExec(entry->exec);
        ASSERT_TRUE(exec) << entry->exec.toStdString();
        // A one-item list proves the quoting: a bare "with space/vesk" would split in two. It also
        // shows that splitExec leaves out the trailing %U.
        EXPECT_EQ(*exec, QStringList{program}) << folder.toStdString();
        EXPECT_TRUE(
            read(file).contains(u"MimeType=x-scheme-handler/quelt;x-scheme-handler/vesk;"_s));
    }
}

TEST(DesktopEntryInstall, APercentSignIsDoubled) {
    // Desktops expand "%%" to "%" anywhere in the command line.
    QTemporaryDir home;
    ASSERT_TRUE(QDir(home.path()).mkpath(u"100%"_s));
    const QString program = home.filePath(u"100%/vesk"_s);
    QFile(program).open(QIODevice::WriteOnly);
    ASSERT_EQ(install(home, program).code, 0);
    // The raw line is compared because the doubling has to be seen before anything decodes it:
    // 100%/vesk becomes 100%%/vesk, while the %U after the closing quote keeps its single sign as
    // a field code.
    EXPECT_TRUE(read(home.filePath(u"data/applications/app.quelt.mac.desktop"_s))
                    .contains(u"Exec=\""_s + home.filePath(u"100%%/vesk"_s) + u"\" %U\n"_s));
}

TEST(DesktopEntryInstall, MakesItTheSchemesDefaultKeepingOtherChoices) {
    if (QFile::exists(u"/usr/bin/xdg-mime"_s)) GTEST_SKIP() << "xdg-mime writes the defaults here";
    QTemporaryDir home;
    ASSERT_TRUE(QDir(home.path()).mkpath(u"config"_s));
    QFile list(home.filePath(u"config/mimeapps.list"_s));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    // The seed gives quelt an old handler and vesk none, so one run has to both replace and add a
    // line.
    list.write(
        "[Added Associations]\ntext/plain=editor.desktop;\n"
        "[Default Applications]\nx-scheme-handler/quelt=old.desktop\n"
        "text/html=browser.desktop\n");
    // Closing flushes the buffered text to disk before the script reads the file.
    list.close();
    const QString program = home.filePath(u"vesk"_s);
    QFile(program).open(QIODevice::WriteOnly);
    ASSERT_EQ(install(home, program).code, 0);
    ASSERT_EQ(install(home, program).code, 0);  // twice: still one line each
    // The old quelt line is gone and both schemes stand at the end of their section, while the
    // other section and text/html survive. Comparing the whole text also catches a line doubled by
    // the second run.
    EXPECT_EQ(read(list.fileName()),
              u"[Added Associations]\ntext/plain=editor.desktop;\n"
              u"[Default Applications]\ntext/html=browser.desktop\n"
              u"x-scheme-handler/quelt=app.quelt.mac.desktop\n"
              u"x-scheme-handler/vesk=app.quelt.mac.desktop\n"_s);
}

// `make run` declares the program at every start: unchanged, nothing is
// written again; anything that changed is declared afresh.
TEST(DesktopEntryInstall, DeclaresAgainOnlyWhatChanged) {
    // A file replaced by a new one gets another inode even when its text is identical, which a
    // comparison of contents would miss. Writing in place would keep the number. A missing file
    // gives 0.
    const auto inode = [](const QString& path) {
        struct stat status {};
        return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
    };
    struct Case {
        const char* name;
        std::function<void(const QTemporaryDir&)> change;
        // True when at least one of the entry and the list was replaced; it need not be both.
        bool rewritten;
    };
    const QList<Case> cases{
        {"nothing changed", [](const QTemporaryDir&) {}, false},
        {"another program took the scheme",
         [](const QTemporaryDir& home) {
             QFile list(home.filePath(u"config/mimeapps.list"_s));
             ASSERT_TRUE(list.open(QIODevice::WriteOnly));
             list.write(
                 "[Default Applications]\nx-scheme-handler/quelt=other.desktop\n"
                 "x-scheme-handler/vesk=app.quelt.mac.desktop\n");
         },
         true},
        {"the entry was edited",
         [](const QTemporaryDir& home) {
             QFile entry(home.filePath(u"data/applications/app.quelt.mac.desktop"_s));
             ASSERT_TRUE(entry.open(QIODevice::Append));
             entry.write("NoDisplay=true\n");
         },
         true},
    };
    if (QFile::exists(u"/usr/bin/xdg-mime"_s)) GTEST_SKIP() << "xdg-mime writes the defaults here";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        const QString program = home.filePath(u"vesk"_s);
        QFile(program).open(QIODevice::WriteOnly);
        ASSERT_EQ(install(home, program).code, 0);
        c.change(home);
        const QString file = home.filePath(u"data/applications/app.quelt.mac.desktop"_s);
        const QString list = home.filePath(u"config/mimeapps.list"_s);
        // Taken after the case's change, so that only the second install can alter the numbers.
        const auto before = std::pair{inode(file), inode(list)};
        ASSERT_EQ(install(home, program).code, 0);
        const bool rewritten = before != std::pair{inode(file), inode(list)};
        EXPECT_EQ(rewritten, c.rewritten);
        // These last checks hold for every case: whatever was changed in between, the second
        // install ends with a clean entry and both schemes declared.
        EXPECT_FALSE(read(file).contains(u"NoDisplay"_s));
        EXPECT_TRUE(read(list).contains(u"x-scheme-handler/quelt=app.quelt.mac.desktop\n"_s));
        EXPECT_TRUE(read(list).contains(u"x-scheme-handler/vesk=app.quelt.mac.desktop\n"_s));
    }
}

}  // namespace
