// Finds a running process by the program file it runs: the tests that start
// the tunnel service look for the fake core it started in turn.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

namespace quelt::test {

// The parent of `pid`, 0 when it has ended. The name in /proc/<pid>/stat
// may hold spaces and brackets, so the fields are read after its last ")".
inline pid_t parentOf(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? pid_t(fields.at(1).toInt()) : 0;
}

// The process group of `pid`, 0 when it has ended.
inline pid_t groupOf(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 2 ? pid_t(fields.at(2).toInt()) : 0;
}

// Whether `pid` was started, at any depth, by `ancestor`.
inline bool descendsFrom(pid_t pid, pid_t ancestor) {
    for (pid_t at = pid; at > 1; at = parentOf(at))
        if (at == ancestor) return true;
    return false;
}

// The pid of a process running `program`, 0 when none does; with `under`,
// only one started by that process counts, so that a program of an earlier
// test, still ending, is never taken for this test's. The file itself is
// compared, not its path: another run of the same tests, in a mount
// namespace of its own, runs its own program at the same path.
inline pid_t runningPid(const QString& program, pid_t under = 0) {
    struct stat wanted {};
    if (::stat(QFile::encodeName(program).constData(), &wanted) != 0) return 0;
    for (const QString& entry :
         QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const pid_t pid = entry.toInt(&numeric);
        struct stat running {};
        if (numeric && ::stat(("/proc/" + entry.toLatin1() + "/exe").constData(), &running) == 0 &&
            running.st_dev == wanted.st_dev && running.st_ino == wanted.st_ino &&
            (under == 0 || descendsFrom(pid, under)))
            return pid;
    }
    return 0;
}

}  // namespace quelt::test
