// The program's diagnostics go to the journal where one runs, else to its
// log file, kept under its size. Each case runs in a child process of its
// own, as the program would, on a /run of its own: one without a journal,
// or one whose journal socket is the test's.
#include "SystemLog.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstring>
#include <functional>

namespace vesk::platform::systemlog {
namespace {

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(roadLog, "app.quelt.mac.tunnel")

// The fields of one native journal entry, in either of the protocol's forms.
QMap<QByteArray, QByteArray> fieldsOf(const QByteArray& entry) {
    QMap<QByteArray, QByteArray> fields;
    qsizetype at = 0;
    while (at < entry.size()) {
        const qsizetype end = entry.indexOf('\n', at);
        if (end < 0) break;
        const QByteArray head = entry.mid(at, end - at);
        const qsizetype equals = head.indexOf('=');
        if (equals >= 0) {
            fields.insert(head.left(equals), head.mid(equals + 1));
            at = end + 1;
            continue;
        }
        quint64 size = 0;
        for (int byte = 0; byte < 8; ++byte)
            size |= quint64(quint8(entry.at(end + 1 + byte))) << (8 * byte);
        fields.insert(head, entry.mid(end + 9, qsizetype(size)));
        at = end + 9 + qsizetype(size) + 1;
    }
    return fields;
}

TEST(SystemLog, JournalEntriesCarryTheMessageWholeAndItsPriority) {
    struct Case {
        QtMsgType type;
        const char* category;
        QString message;
        QByteArray priority;
    };
    const Case cases[] = {
        {QtInfoMsg, "app.quelt.mac.tunnel", u"connect road: starting"_s, "6"},
        {QtWarningMsg, "qml", u"file.qml:3: TypeError\nsecond line"_s, "4"},
        {QtCriticalMsg, "app.quelt.mac.tunnel", u"расширение не встало: X=1"_s, "3"},
        {QtDebugMsg, "default", u""_s, "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        const auto fields = fieldsOf(SystemLog::journalEntry(c.type, c.category, c.message));
        EXPECT_EQ(fields.value("MESSAGE"), c.message.toUtf8());
        EXPECT_EQ(fields.value("PRIORITY"), c.priority);
        EXPECT_EQ(fields.value("SYSLOG_IDENTIFIER"), "vesk");
        EXPECT_EQ(fields.value("QT_CATEGORY"), QByteArray(c.category));
    }
}

// Runs `body` in a child with a /run of its own (a fresh tmpfs, no
// journal) and XDG_STATE_HOME at `state`; its exit code (0: passed).
int inChild(const QString& state, const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", "/run", "tmpfs", 0, "mode=0755") != 0)
            ::_exit(90);
        qputenv("XDG_STATE_HOME", QFile::encodeName(state));
        ::_exit(body());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return 91;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 92;
}

// No journal: the lines go to the log file, never to the error output,
// and a session that says much keeps the file under its size, the lines
// before in the older file, the newest always in the log.
TEST(SystemLog, WithoutAJournalTheLogFileIsKeptUnderItsSize) {
    QTemporaryDir state;
    QTemporaryDir errors;
    const QString errorFile = errors.filePath(u"stderr"_s);
    const int lines = 3 * int(SystemLog::fileLimit / 100);
    const int code = inChild(state.path(), [&] {
        const int fd = ::open(QFile::encodeName(errorFile).constData(), O_WRONLY | O_CREAT, 0600);
        if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0) return 93;
        SystemLog::install();
        for (int i = 0; i < lines; ++i)
            qCInfo(roadLog).noquote() << "connect road: line" << i << QString(60, u'x');
        return 0;
    });
    ASSERT_EQ(code, 0);
    QFile error(errorFile);
    ASSERT_TRUE(error.open(QIODevice::ReadOnly));
    EXPECT_EQ(error.readAll(), QByteArray()) << "the error output got the diagnostics";

    const QString folder = state.filePath(u"app.quelt.mac"_s);
    EXPECT_EQ(QFileInfo(folder).permissions() & 0x0077, 0) << "others may read the folder";
    QFile log(folder + u"/vesk.log"_s);
    QFile older(folder + u"/vesk.old.log"_s);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    EXPECT_LE(log.size(), SystemLog::fileLimit);
    EXPECT_LE(older.size(), SystemLog::fileLimit);
    EXPECT_GT(older.size(), SystemLog::fileLimit / 2);
    const QList<QByteArray> kept = log.readAll().trimmed().split('\n');
    EXPECT_TRUE(kept.last().contains("app.quelt.mac.tunnel: connect road: line " +
                                     QByteArray::number(lines - 1)))
        << kept.last().constData();
    EXPECT_TRUE(older.readAll().endsWith('\n')) << "a line cut between the files";
}

// A journal: each line is one entry on journald's socket, and nothing goes
// to the file or the error output.
TEST(SystemLog, WithAJournalEachLineIsAnEntry) {
    QTemporaryDir state;
    QTemporaryDir errors;
    const QString errorFile = errors.filePath(u"stderr"_s);
    const int code = inChild(state.path(), [&] {
        const int fd = ::open(QFile::encodeName(errorFile).constData(), O_WRONLY | O_CREAT, 0600);
        if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0) return 93;
        // The journal's socket, as journald holds it.
        if (!QDir().mkpath(u"/run/systemd/journal"_s)) return 94;
        const int journal = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, "/run/systemd/journal/socket");
        if (::bind(journal, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            return 95;
        SystemLog::install();
        qCInfo(roadLog).noquote() << "connect road: failed:\nСлужба подключения не отвечает.";
        qWarning("a warning");
        char entry[65536];
        const ssize_t first = ::recv(journal, entry, sizeof entry, MSG_DONTWAIT);
        if (first <= 0) return 96;
        const auto fields = fieldsOf(QByteArray(entry, first));
        if (fields.value("MESSAGE") !=
                u"connect road: failed:\nСлужба подключения не отвечает."_s.toUtf8() ||
            fields.value("PRIORITY") != "6" ||
            fields.value("QT_CATEGORY") != "app.quelt.mac.tunnel")
            return 97;
        const ssize_t second = ::recv(journal, entry, sizeof entry, MSG_DONTWAIT);
        if (second <= 0 || fieldsOf(QByteArray(entry, second)).value("PRIORITY") != "4") return 98;
        return 0;
    });
    EXPECT_EQ(code, 0);
    QFile error(errorFile);
    ASSERT_TRUE(error.open(QIODevice::ReadOnly));
    EXPECT_EQ(error.readAll(), QByteArray());
    EXPECT_FALSE(QFile::exists(state.filePath(u"app.quelt.mac/vesk.log"_s)));
}

}  // namespace
}  // namespace vesk::platform::systemlog
