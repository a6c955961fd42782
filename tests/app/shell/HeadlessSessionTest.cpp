/*
 * Checks how a headless session's record is parsed, located, read from disk and matched against
 * the running program's environment. The text cases need no files; the reading cases build a real
 * folder with a file named session in it, spoil one property at a time and expect an empty
 * optional. The last test joins these steps: it sets the environment, writes a record where
 * folder() points and asks runsUnseen(). The process environment is shared state, so variables
 * have to be set before the call that depends on them.
 */
#include "shell/HeadlessSession.h"

#include "ScopedEnvironment.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace vesk;
using namespace Qt::StringLiterals;
using Record = HeadlessSession::Record;

namespace {

TEST(HeadlessSession, ReadsTheRecordedLines) {
    struct Case {
        const char* name;
        QByteArray text;
        std::optional<Record> expected;
    };
    // The bus address holds '=' signs of its own, so a line has to be split at its first one: the
    // name ends before "unix:path=/tmp/dbus-x,guid=1f", and the rest stays whole.
    const Record full{u":99"_s, u"/tmp/xvfb-run.Ab/Xauthority"_s,
                      u"unix:path=/tmp/dbus-x,guid=1f"_s};
    // The bus decides whether there is a record: a bus alone gives one with empty display and
    // authority fields, while a display without a bus, or with an empty one, gives std::nullopt
    // and not a half-filled Record.
    const Case cases[] = {
        {"as tools/run.sh writes it",
         "DISPLAY=:99\nXAUTHORITY=/tmp/xvfb-run.Ab/Xauthority\n"
         "DBUS_SESSION_BUS_ADDRESS=unix:path=/tmp/dbus-x,guid=1f\n",
         full},
        {"in another order, without a last line break",
         "DBUS_SESSION_BUS_ADDRESS=unix:path=/tmp/dbus-x,guid=1f\nXAUTHORITY=/tmp/xvfb-run.Ab/"
         "Xauthority\nDISPLAY=:99",
         full},
        {"other names and stray lines passed over",
         "# comment\nPATH=/bin\n=x\nDISPLAY=:99\nXAUTHORITY=/tmp/xvfb-run.Ab/Xauthority\n\n"
         "DBUS_SESSION_BUS_ADDRESS=unix:path=/tmp/dbus-x,guid=1f\n",
         full},
        {"a bus alone", "DBUS_SESSION_BUS_ADDRESS=unix:abstract=/tmp/d\n",
         Record{{}, {}, u"unix:abstract=/tmp/d"_s}},
        {"no bus", "DISPLAY=:99\nXAUTHORITY=/x\n", std::nullopt},
        {"an empty bus", "DISPLAY=:99\nDBUS_SESSION_BUS_ADDRESS=\n", std::nullopt},
        {"nothing", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HeadlessSession::parse(c.text), c.expected);
    }
}

TEST(HeadlessSession, FolderFollowsTheRuntimeFolder) {
    // A null array means the variable was unset, which differs from set but empty; the restore at
    // the end relies on that. The checks between are EXPECT, not ASSERT, so a mismatch still
    // reaches the restore.
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", "/run/user/1000");
    EXPECT_EQ(HeadlessSession::folder(), u"/run/user/1000/app.quelt.mac"_s);
    qunsetenv("XDG_RUNTIME_DIR");
    // Without the variable the path carries the user's id: for uid 1000 it is
    // /tmp/vesk-1000/app.quelt.mac.
    EXPECT_EQ(HeadlessSession::folder(), u"/tmp/vesk-%1/app.quelt.mac"_s.arg(::getuid()));
    if (saved.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", saved);
}

// The record says where the setup link goes: it is read only from a folder
// and a file of this user's that nobody else may change.
TEST(HeadlessSession, ReadsOnlyAFolderAndFileOfTheUsersOwn) {
    const QByteArray text = "DISPLAY=:5\nDBUS_SESSION_BUS_ADDRESS=unix:path=/tmp/b\n";
    const Record expected{u":5"_s, {}, u"unix:path=/tmp/b"_s};
    struct Case {
        const char* name;
        // Runs after a valid folder and file exist, so a refusal can be put down to this one
        // change.
        std::function<void(const QString& folder, const QString& file)> change;
        bool read;
        bool asRootOnly = false;
    };
    // chmod sets the exact bits whatever the umask is. A failed ASSERT here leaves just the
    // lambda, and the calling test goes on.
    const auto mode = [](const QString& path, mode_t m) {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), m), 0);
    };
    // lchown acts on the path itself and would not follow a link. These rows run as root, whom
    // file permissions would not stop from reading, so the refusal has to come from an ownership
    // check.
    const auto owner = [](const QString& path) {
        ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    };
    const Case cases[] = {
        {"the user's own", [](auto&, auto&) {}, true},
        {"a file others may read", [&](auto&, auto& f) { mode(f, 0644); }, true},
        {"a folder others may enter", [&](auto& d, auto&) { mode(d, 0711); }, false},
        {"a folder others may write", [&](auto& d, auto&) { mode(d, 0777); }, false},
        {"a file others may write", [&](auto&, auto& f) { mode(f, 0622); }, false},
        {"a file of the group's to write", [&](auto&, auto& f) { mode(f, 0660); }, false},
        {"no file", [](auto&, auto& f) { QFile::remove(f); }, false},
        {"a link to a file",
         [](auto& d, auto& f) {
             // The moved file keeps its owner, mode 0600 and valid text, which leaves the link as
             // the sole reason to refuse.
             QFile::rename(f, d + u"/elsewhere"_s);
             QFile::link(d + u"/elsewhere"_s, f);
         },
         false},
        {"a folder in place of the file",
         [](auto&, auto& f) {
             QFile::remove(f);
             QDir().mkdir(f);
         },
         false},
        {"longer than a record",
         [&](auto&, auto& f) {
             QFile file(f);
             ASSERT_TRUE(file.open(QIODevice::Append));
             // The added run has no '=' and follows two valid lines, so its content alone would be
             // passed over as a stray line; the size, 53 + 20000 bytes, is what gets it refused.
             // The file closes, and so flushes, when the lambda returns.
             file.write(QByteArray(20000, '#'));
         },
         false},
        {"another user's file", [&](auto&, auto& f) { owner(f); }, false, true},
        {"another user's folder", [&](auto& d, auto&) { owner(d); }, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.asRootOnly && ::getuid() != 0) continue;  // only root may give a file away
        // A new root for each case keeps removed, relinked or given-away files from reaching the
        // next one.
        QTemporaryDir root;
        const QString folder = root.filePath(u"app.quelt.mac"_s);
        const QString file = folder + u"/session"_s;
        ASSERT_TRUE(QDir().mkdir(folder));
        mode(folder, 0700);
        QFile record(file);
        ASSERT_TRUE(record.open(QIODevice::WriteOnly));
        record.write(text);
        // Closing flushes the text to disk before read() opens the file by its path.
        record.close();
        mode(file, 0600);
        c.change(folder, file);
        EXPECT_EQ(HeadlessSession::read(folder), c.read ? std::optional(expected) : std::nullopt);
    }
    // A link in place of the folder is not followed.
    QTemporaryDir root;
    const QString real = root.filePath(u"real"_s);
    ASSERT_TRUE(QDir().mkdir(real));
    mode(real, 0700);
    QFile record(real + u"/session"_s);
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    record.write(text);
    record.close();
    // The control: this folder reads well by its real path, so the empty result through the link
    // below is due to the link.
    ASSERT_EQ(HeadlessSession::read(real), expected);
    ASSERT_TRUE(QFile::link(real, root.filePath(u"app.quelt.mac"_s)));
    EXPECT_EQ(HeadlessSession::read(root.filePath(u"app.quelt.mac"_s)), std::nullopt);
}

// Only the program a headless run started, on the display and the bus it
// wrote down, is the one whose terminal must tell the user everything.
TEST(HeadlessSession, RunsUnseenOnlyInTheRecordedSession) {
    struct Case {
        const char* name;
        QByteArray record;  // empty: none written
        QByteArray display;
        QByteArray bus;
        bool unseen;
    };
    const QByteArray recorded = "DISPLAY=:7\nDBUS_SESSION_BUS_ADDRESS=unix:path=/tmp/b\n";
    // In the last row both displays are empty and the buses agree, yet the answer is false: two
    // empty displays do not count as a match.
    const Case cases[] = {
        {"the recorded display and bus", recorded, ":7", "unix:path=/tmp/b", true},
        {"another display", recorded, ":0", "unix:path=/tmp/b", false},
        {"another bus", recorded, ":7", "unix:path=/run/user/0/bus", false},
        {"no record", {}, ":7", "unix:path=/tmp/b", false},
        {"a record without a display", "DBUS_SESSION_BUS_ADDRESS=unix:path=/tmp/b\n", "",
         "unix:path=/tmp/b", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir runtime;
        quelt::test::ScopedEnvironment environment;
        // Has to come before folder() is called below, since that path is derived from this
        // variable.
        environment.set("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        environment.set("DISPLAY", c.display);
        environment.set("DBUS_SESSION_BUS_ADDRESS", c.bus);
        if (!c.record.isEmpty()) {
            const QString folder = HeadlessSession::folder();
            ASSERT_TRUE(QDir().mkdir(folder));
            // A folder that others may even enter, such as 0711, is refused by read(), so the mode
            // is set outright and not left to the umask.
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
            // Lives in this block so that its destructor writes the record out before runsUnseen()
            // looks for it.
            QFile file(folder + u"/session"_s);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.record);
        }
        EXPECT_EQ(HeadlessSession::runsUnseen(), c.unseen);
    }
}

}  // namespace
