// Finds a running process by the program file it runs: the tests that start
// the tunnel service look for the fake core it started in turn.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

namespace quelt::test {

// The pid of a process running `program`, 0 when none does. The file itself
// is compared, not its path: another run of the same tests, in a mount
// namespace of its own, runs its own program at the same path.
inline pid_t runningPid(const QString& program) {
    struct stat wanted {};
    if (::stat(QFile::encodeName(program).constData(), &wanted) != 0) return 0;
    for (const QString& entry :
         QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const pid_t pid = entry.toInt(&numeric);
        struct stat running {};
        if (numeric && ::stat(("/proc/" + entry.toLatin1() + "/exe").constData(), &running) == 0 &&
            running.st_dev == wanted.st_dev && running.st_ino == wanted.st_ino)
            return pid;
    }
    return 0;
}

}  // namespace quelt::test
