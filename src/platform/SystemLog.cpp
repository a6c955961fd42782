/*
 * Routes Qt's log messages into one process-wide sink, which is either the journal's datagram
 * socket or an append-only file. install() opens the sink first and only then registers handler(),
 * which takes the sink's lock for each message. While the journal is connected, a message becomes
 * one entry built by journalEntry(); otherwise it becomes a time-stamped line passed to toFile().
 * A failed send moves the sink to the file for the rest of the process.
 */
#include "SystemLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace vesk::platform::SystemLog {

namespace {

constexpr char journalSocket[] = "/run/systemd/journal/socket";
constexpr char identifier[] = "vesk";
// journald takes larger datagrams only through a memory file: a longer
// message is cut there.
constexpr qsizetype journalMessageLimit = 48 * 1024;

// Syslog's priorities, as the journal keeps them.
int priorityOf(QtMsgType type) {
    // Lower numbers are more urgent; a type not listed falls through to 6, the same as info.
    switch (type) {
        case QtDebugMsg:
            return 7;
        case QtInfoMsg:
            return 6;
        case QtWarningMsg:
            return 4;
        case QtCriticalMsg:
            return 3;
        case QtFatalMsg:
            return 2;
    }
    return 6;
}

// Appends the name, a line break, the value's length as 64 bits with the lowest byte first, the
// value and a closing line break. A value of 300 bytes (0x12c) has the length bytes 2c 01 00 00 00
// 00 00 00.
void field(QByteArray& entry, const char* name, const QByteArray& value) {
    // The binary form: a value may hold line breaks.
    entry += name;
    entry += '\n';
    const quint64 size = quint64(value.size());
    for (int byte = 0; byte < 8; ++byte) entry += char((size >> (8 * byte)) & 0xff);
    entry += value;
    entry += '\n';
}

// A write may take only part of the text, so the loop goes on from `done`; an interrupted call is
// repeated. After a false return, part of the text may already be in the file.
bool writeAll(int descriptor, const QByteArray& text) {
    for (qsizetype done = 0; done < text.size();) {
        const ssize_t n = ::write(descriptor, text.constData() + done, size_t(text.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

// The open sink; the handler may be called from any thread.
struct Sink {
    // Recursive, so a thread that already holds it can take it again without a deadlock.
    std::recursive_mutex lock;
    int journal = -1;
    int file = -1;
    // Bytes in the open file, counted here so that toFile() needs no stat for each line.
    qint64 written = 0;
    QByteArray path;
    QByteArray oldPath;

    bool openJournal() {
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, journalSocket, sizeof journalSocket);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return false;
        }
        // Stored only once connected, so a descriptor of 0 or more means that entries can be sent.
        journal = fd;
        return true;
    }

    bool openFile() {
        const QString folder = stateFolder();
        if (!QDir().mkpath(folder)) return false;
        // Set also on a folder that already existed, so only the owner can list or enter it.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        path = QFile::encodeName(filePath());
        oldPath = QFile::encodeName(folder + QStringLiteral("/vesk.old.log"));
        return reopen();
    }

    // Opens the new descriptor before closing the old one: on failure `file` is unchanged and the
    // caller decides what becomes of it.
    bool reopen() {
        const int fd =
            ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return false;
        struct stat about {};
        // Starts from the size on disk, so lines from earlier runs count towards the limit.
        written = ::fstat(fd, &about) == 0 ? qint64(about.st_size) : 0;
        if (file >= 0) ::close(file);
        file = fd;
        return true;
    }

    void toFile(const QByteArray& line) {
        if (file < 0) return;
        // Checked before writing: with 1048500 bytes written, a line of 100 would pass 1048576, so
        // the file is renamed first. The rename replaces the previous old log, so one older file
        // is kept.
        if (written + line.size() > fileLimit) {
            ::rename(path.constData(), oldPath.constData());
            if (!reopen()) {
                ::close(file);
                // The old descriptor would still write to the renamed file; with -1, later lines
                // are dropped at the top of toFile().
                file = -1;
                return;
            }
        }
        if (writeAll(file, line)) written += line.size();
    }
};

Sink& sink() {
    static Sink* const shared = new Sink;  // lives to the process's very end
    return *shared;
}

void handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    Sink& s = sink();
    const std::lock_guard guard(s.lock);
    if (s.journal >= 0) {
        const QByteArray entry = journalEntry(type, context.category, message);
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE. The message
        // that failed goes on to the file below, so the switch doesn't lose it.
        if (::send(s.journal, entry.constData(), size_t(entry.size()), MSG_NOSIGNAL) >= 0) return;
        // The journal went away: the file from now on.
        ::close(s.journal);
        s.journal = -1;
        if (!s.openFile()) return;
    }
    const QString stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    s.toFile((stamp + u' ' + qFormatLogMessage(type, context, message)).toUtf8() + '\n');
}

}  // namespace

QString stateFolder() {
    QByteArray state = qgetenv("XDG_STATE_HOME");
    // An unset or relative value is ignored in favour of the default under the home folder.
    if (!state.startsWith('/')) state = QFile::encodeName(QDir::homePath()) + "/.local/state";
    return QFile::decodeName(state) + QStringLiteral("/app.quelt.mac");
}

QString filePath() {
    return stateFolder() + QStringLiteral("/vesk.log");
}

QByteArray journalEntry(QtMsgType type, const char* category, const QString& message) {
    QByteArray entry;
    // Cut after the conversion to UTF-8, so the limit counts bytes, not characters.
    field(entry, "MESSAGE", message.toUtf8().left(journalMessageLimit));
    field(entry, "PRIORITY", QByteArray::number(priorityOf(type)));
    field(entry, "SYSLOG_IDENTIFIER", identifier);
    if (category && *category) field(entry, "QT_CATEGORY", category);
    return entry;
}

void install() {
    if (qEnvironmentVariableIntValue("QT_FORCE_STDERR_LOGGING") != 0) return;
    Sink& s = sink();
    {
        const std::lock_guard guard(s.lock);
        // With neither destination open, Qt's current handler stays in place.
        if (!s.openJournal() && !s.openFile()) return;
    }
    qInstallMessageHandler(handler);
}

}  // namespace vesk::platform::SystemLog
