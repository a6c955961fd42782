// Finds a running process by the program file it runs: the tests that start
// the tunnel service look for the fake core it started in turn.
#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <sys/types.h>

namespace quelt::test {

// The pid of a process running `program`, 0 when none does.
inline pid_t runningPid(const QString& program) {
    const QString target = QFileInfo(program).canonicalFilePath();
    for (const QString& entry :
         QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const pid_t pid = entry.toInt(&numeric);
        if (numeric &&
            QFileInfo(QStringLiteral("/proc/") + entry + QStringLiteral("/exe")).symLinkTarget() ==
                target)
            return pid;
    }
    return 0;
}

}  // namespace quelt::test
