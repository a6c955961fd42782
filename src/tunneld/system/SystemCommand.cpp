/*
 * Launches a child process and returns its standard output, or nothing on failure. Both run()
 * overloads and runFromFile() end in runWith(), which blocks the calling thread while it waits for
 * the child. systemProgram() stands apart: it picks a path from candidates and starts nothing.
 */
#include "SystemCommand.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <sys/stat.h>

namespace vesk::tunnel::SystemCommand {

using namespace Qt::StringLiterals;

std::optional<QByteArray> run(const QString& program, const QStringList& arguments, int timeoutMs) {
    return run(program, arguments, QByteArray(), timeoutMs);
}

namespace {

std::optional<QByteArray> runWith(const QString& program, const QStringList& arguments,
                                  const QByteArray& input, const QString& inputFile,
                                  int timeoutMs) {
    if (program.isEmpty()) return std::nullopt;
    QProcess process;
    QProcessEnvironment environment;
    environment.insert(u"PATH"_s, u"/usr/sbin:/usr/bin:/sbin:/bin"_s);
    environment.insert(u"LC_ALL"_s, u"C"_s);
    process.setProcessEnvironment(environment);
    // A file takes precedence over `input`. With neither, the null device gives the child an
    // immediate end of file, so a program that reads its input does not wait on an open pipe.
    if (!inputFile.isEmpty())
        process.setStandardInputFile(inputFile);
    else if (input.isEmpty())
        process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!input.isEmpty() && process.waitForStarted(timeoutMs)) {
        process.write(input);
        // The channel closes once the pending bytes are written; a child that reads up to end of
        // file would otherwise keep waiting until the limit.
        process.closeWriteChannel();
    }
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

}  // namespace

std::optional<QByteArray> run(const QString& program, const QStringList& arguments,
                              const QByteArray& input, int timeoutMs) {
    return runWith(program, arguments, input, QString(), timeoutMs);
}

std::optional<QByteArray> runFromFile(const QString& program, const QStringList& arguments,
                                      const QString& inputFile, int timeoutMs) {
    // runWith() takes an empty name to mean "no file" and would quietly use the null device
    // instead, so it is refused here.
    if (inputFile.isEmpty()) return std::nullopt;
    return runWith(program, arguments, QByteArray(), inputFile, timeoutMs);
}

QString systemProgram(const QList<const char*>& places) {
    for (const char* path : places) {
        struct stat st {};
        if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // stat() follows symbolic links, so owner and mode are the target's. With root as owner,
        // mode 0755 passes and 0775 is skipped for its group write bit.
        if (st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) continue;
        return QString::fromLatin1(path);
    }
    return {};
}

}  // namespace vesk::tunnel::SystemCommand
