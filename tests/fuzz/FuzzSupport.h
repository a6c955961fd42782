// Shared by the fuzz targets: the assertion, which names the broken promise's
// line and aborts so that libFuzzer keeps the input, the scratch folder for
// targets that read files, and the writer of an input to such a file.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <source_location>

namespace quelt::fuzz {

inline void check(bool ok, std::source_location where = std::source_location::current()) {
    if (ok) return;
    std::fprintf(stderr, "broken promise at %s:%u\n", where.file_name(), unsigned(where.line()));
    std::abort();
}

// A template for QTemporaryDir in memory where the system has a memory file
// system: QSettings and QSaveFile sync every file they write to the disk,
// which would leave a target a few runs a second.
inline QString scratchTemplate() {
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    const QString base = shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
    return base + QStringLiteral("/vesk-fuzz-XXXXXX");
}

// Writes one input to the file at path. QSettings does not read a file again
// whose size and time (to the millisecond) it saw last: every input gets a
// time of its own.
inline void writeInput(const QString& path, const QByteArray& bytes) {
    static qint64 written = 0;
    QFile file(path);
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    check(file.write(bytes) == bytes.size() && file.flush());
    check(file.setFileTime(QDateTime::fromSecsSinceEpoch(946'684'800 + ++written),
                           QFileDevice::FileModificationTime));
}

}  // namespace quelt::fuzz
