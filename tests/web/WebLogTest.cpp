// The web helper's outputs as the helper sets them up: what the web engine
// says (its processes' lines and its logging inside the helper, its notes
// through the helper's message handler) goes to the web log, which stays
// under its size all the while the helper runs, however long an error
// repeats; the helper's own lines go to the terminal.
//
// The set-up takes over the process's error output and message handler:
// each case runs in a process of its own (a death test's).
#include "helper/WebLog.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cstdlib>

using namespace vesk;

namespace {

// A line as the web engine writes it, numbered.
QByteArray engineLine(const char* who, int number) {
    return QByteArray("[1218/103000.123456:ERROR:") + who +
           "(523)] Passthrough is not supported, GL is disabled, ANGLE is " +
           QByteArray::number(number) + '\n';
}

// Runs in the death test's process: sets the helper's outputs up as the
// helper does, makes the engine repeat an error, and answers by its exit
// status, with what went wrong said on the terminal.
[[noreturn]] void floodAndCheck() {
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    WebLog::install();
    const QString log = WebLog::path();
    QByteArray wrong;
    qint64 largest = 0;
    const auto size = [&] {
        const qint64 now = QFileInfo(log).size();
        largest = std::max(largest, now);
        return now;
    };

    // The engine inside the helper: straight to its error output.
    constexpr int lines = 15000;
    for (int i = 0; i < lines; ++i) {
        const QByteArray line = engineLine("gpu_init.cc", i);
        if (::write(STDERR_FILENO, line.constData(), size_t(line.size())) != line.size())
            wrong += "a line was not taken\n";
        if (i % 500 == 0) size();
    }
    // The engine's processes: their error output is the helper's.
    const QByteArray renderer = "i=0; while [ $i -lt " + QByteArray::number(lines) +
                                " ]; do echo '" + engineLine("viz_main_impl.cc", 0).trimmed() +
                                "' $i >&2; i=$((i+1)); done";
    if (std::system(renderer.constData()) != 0) wrong += "the engine's process failed\n";
    // The engine's notes through the helper's message handler, and the
    // helper's own line, which is the terminal's.
    for (int i = 0; i < 1000; ++i) qWarning("Sandboxing disabled by user.");
    qWarning("vesk-web: the helper's own line");
    const QByteArray last = engineLine("last.cc", lines);
    if (::write(STDERR_FILENO, last.constData(), size_t(last.size())) != last.size())
        wrong += "the last line was not taken\n";

    // Once the last line is in, everything before it is.
    QByteArray text;
    QElapsedTimer waited;
    waited.start();
    while (!text.endsWith(last) && waited.elapsed() < 30000) {
        size();
        QThread::msleep(20);
        QFile file(log);
        if (file.open(QIODevice::ReadOnly)) text = file.readAll();
    }
    if (!text.endsWith(last)) wrong += "the last line did not reach the log\n";
    if (size() > WebLog::limit || largest > WebLog::limit)
        wrong += "the log grew to " + QByteArray::number(largest) + " bytes\n";
    if (text.contains(engineLine("gpu_init.cc", 0))) wrong += "the log was never started afresh\n";
    if (!text.contains("Sandboxing disabled by user.") ||
        !text.contains(engineLine("viz_main_impl.cc", 0).trimmed() + ' '))
        wrong += "the handler's and the processes' lines are not in the log\n";
    if (text.contains("the helper's own line")) wrong += "the helper's own line is in the log\n";
    // Only whole lines: a cut falls between two.
    for (const QByteArray& line : text.split('\n'))
        if (!line.isEmpty() && !line.startsWith("[1218/") &&
            !line.endsWith("Sandboxing disabled by user."))
            wrong += "a cut line: " + line.left(80) + '\n';
    WebLog::toTerminal(wrong.isEmpty() ? QByteArray("the log kept its size\n") : wrong);
    std::_Exit(wrong.isEmpty() ? 0 : 1);
}

}  // namespace

// A renderer or the GPU process repeating an error for as long as a window
// is open: the log is started afresh between two lines whenever it would
// pass its size, and keeps the newest lines.
TEST(WebLog, TheLogStaysUnderItsSizeWhileTheHelperRuns) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(floodAndCheck(), ::testing::ExitedWithCode(0),
                "vesk-web: the helper's own line(.|\n)*the log kept its size");
}
