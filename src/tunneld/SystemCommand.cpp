/*
 * Runs one system program to its end with a fixed environment and empty input, and returns its
 * standard output only after a normal exit with code 0.
 */
#include "SystemCommand.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace vesk::tunnel::SystemCommand {

using namespace Qt::StringLiterals;

std::optional<QByteArray> run(const QString& program, const QStringList& arguments, int timeoutMs) {
    if (program.isEmpty()) return std::nullopt;
    QProcess process;
    QProcessEnvironment environment;
    environment.insert(u"PATH"_s, u"/usr/sbin:/usr/bin:/sbin:/bin"_s);
    environment.insert(u"LC_ALL"_s, u"C"_s);
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    // This is false for a program that could not start as well as for a timeout; a killed one gets
    // up to a second to be gone.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

}  // namespace vesk::tunnel::SystemCommand
