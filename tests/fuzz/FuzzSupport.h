// Shared by the fuzz targets: the assertion, which names the broken promise's
// line and aborts so that libFuzzer keeps the input, and the scratch folder
// for targets that read files.
#pragma once

#include <QDir>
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

}  // namespace quelt::fuzz
