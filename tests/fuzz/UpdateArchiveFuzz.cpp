// Update archives on any bytes, unpacked into a fresh folder: nothing may
// crash, and nothing may appear outside that folder.
#include "UpdateArchive.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QTemporaryDir dir;
    if (!dir.isValid()) return 0;
    const QString target = dir.filePath(QStringLiteral("in"));
    QDir().mkpath(target);
    (void)vesk::UpdateArchive::extractBytes(bytes, target, {.entries = 200, .bytes = 1 << 20});
    // Only the target folder in the temporary one.
    const QStringList top =
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    if (top != QStringList{QStringLiteral("in")}) __builtin_trap();
    const QString inside = QFileInfo(target).canonicalFilePath();
    QDirIterator it(target, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        if (!entry.isSymLink()) continue;
        const QString resolved = QDir::cleanPath(entry.symLinkTarget());
        if (!(resolved + QLatin1Char('/')).startsWith(inside + QLatin1Char('/')) &&
            resolved != inside)
            __builtin_trap();
    }
    return 0;
}
