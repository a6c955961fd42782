#include "WebLog.h"

#include "Descriptor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <mutex>
#include <thread>

namespace vesk::WebLog {

namespace {

// Qt's complaint, at every start, about value types of the web engine's own
// QML module; nothing of ours.
bool webEngineTypeNoise(QtMsgType type, const QString& message) {
    return type == QtWarningMsg && message.startsWith(QLatin1String("QWebEngine")) &&
           message.endsWith(QLatin1String("You should not use it as a QML type."));
}

// What the web engine says of itself through Qt at start-up.
bool webEngineChatter(const QString& message) {
    return message == QLatin1String("Sandboxing disabled by user.");
}

void writeAll(int descriptor, const char* data, qsizetype size) {
    for (qsizetype done = 0; done < size;) {
        const ssize_t n = ::write(descriptor, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += n;
    }
}

// The error output the helper was given.
int terminalOutput = STDERR_FILENO;

// The pipe that is the helper's error output, read into the log. It is
// always read, whatever becomes of the log: a writer of the engine's must
// never wait on a full pipe.
class LogPipe {
public:
    LogPipe(int readEnd, int log) : readEnd_(readEnd), log_(log) {}

    // The reading thread's life: as long as the helper's.
    void run() {
        for (;;) {
            pollfd ready{readEnd_, POLLIN, 0};
            if (::poll(&ready, 1, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (!drain()) return;
        }
    }

    // Writes what waits in the pipe; false once every writer has closed it.
    bool drain() {
        const std::lock_guard lock(mutex_);
        char buffer[chunk];
        for (;;) {
            const ssize_t n = ::read(readEnd_, buffer, sizeof buffer);
            if (n > 0) {
                take(buffer, n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n == 0) {
                // The last writer has gone: a line it left unended is kept.
                writeLines(partial_.constData(), partial_.size());
                partial_.clear();
                return false;
            }
            return true;
        }
    }

private:
    static constexpr qsizetype chunk = 64 * 1024;

    // Only whole lines reach the log, so that a cut falls between two.
    void take(const char* data, qsizetype size) {
        partial_.append(data, size);
        const qsizetype end = partial_.lastIndexOf('\n') + 1;
        // A line longer than a chunk goes out in pieces.
        const qsizetype whole = end > 0 ? end : (partial_.size() > chunk ? partial_.size() : 0);
        if (whole == 0) return;
        writeLines(partial_.constData(), whole);
        partial_.remove(0, whole);
    }

    void writeLines(const char* data, qsizetype size) {
        if (size <= 0) return;
        // Another helper (another session's) may write the same log: its
        // size is read, never counted.
        struct stat about {};
        if (::fstat(log_, &about) == 0 && about.st_size + size > limit) {
            // Appended from the start once cut.
            if (::ftruncate(log_, 0) != 0) return;
        }
        writeAll(log_, data, size);
    }

    std::mutex mutex_;
    int readEnd_;
    int log_;
    QByteArray partial_;
};

LogPipe* logPipe = nullptr;

void engineLinesToWebLog() {
    const QString file = path();
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder)) return;
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray name = QFile::encodeName(file);
    struct stat about {};
    const bool grown = ::stat(name.constData(), &about) == 0 && about.st_size > limit;
    quelt::Descriptor log(::open(
        name.constData(),
        O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | (grown ? O_TRUNC : 0), 0600));
    if (!log) return;
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    quelt::Descriptor readEnd(ends[0]);
    const quelt::Descriptor writeEnd(ends[1]);
    // Only the helper's end waits for nothing; the writers' end blocks, as
    // a file would (a burst is taken in by a larger pipe where the system
    // allows).
    ::fcntl(readEnd.get(), F_SETFL, O_NONBLOCK);
    ::fcntl(writeEnd.get(), F_SETPIPE_SZ, int(limit));
    quelt::Descriptor kept(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3));
    if (!kept || ::dup2(writeEnd.get(), STDERR_FILENO) < 0) return;
    // The terminal's copy stays open for the program's whole life.
    terminalOutput = kept.release();
    // It lives as long as the process: its thread reads until the end.
    logPipe = new LogPipe(readEnd.release(), log.release());
    std::thread([pipe = logPipe] { pipe->run(); }).detach();
}

// The web engine's start-up report (its parameters and graphics set-up) and
// Qt's complaints about the web engine's own types say nothing to a person at
// a terminal: they are printed only when QT_LOGGING_RULES asks for Qt's
// logging. The helper's own lines (and its pages' warnings) go to the
// terminal, what the web engine says of itself to the web log.
bool loggingAsked = false;

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (!loggingAsked && webEngineTypeNoise(type, message)) return;
    const QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit() + '\n';
    writeAll(!loggingAsked && webEngineChatter(message) ? STDERR_FILENO : terminalOutput,
             line.constData(), line.size());
}

}  // namespace

QString path() {
    QByteArray state = qgetenv("XDG_STATE_HOME");
    if (!state.startsWith('/')) state = QFile::encodeName(QDir::homePath()) + "/.local/state";
    return QFile::decodeName(state) + QStringLiteral("/app.quelt.mac/web.log");
}

void install() {
    engineLinesToWebLog();
    loggingAsked = qEnvironmentVariableIsSet("QT_LOGGING_RULES");
    if (!loggingAsked)
        QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    qInstallMessageHandler(messageHandler);
}

void toTerminal(const QByteArray& text) {
    writeAll(terminalOutput, text.constData(), text.size());
}

void flush() {
    if (logPipe) logPipe->drain();
}

}  // namespace vesk::WebLog
