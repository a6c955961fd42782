/*
 * Builds paths beside the running executable, so the working directory and PATH play no part.
 */
#include "BundledPrograms.h"

#include "BundledProgramNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace vesk::platform::BundledPrograms {

namespace {

QString beside(const char* name) {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(name));
}

}  // namespace

QString webHelper() {
    return beside(webHelperName);
}

std::optional<QString> tunnelService() {
    const QFileInfo file(beside(tunnelServiceName));
    if (!file.isFile() || !file.isExecutable()) return std::nullopt;
    // Symbolic links are resolved, so the caller gets the real file's absolute path.
    return file.canonicalFilePath();
}

}  // namespace vesk::platform::BundledPrograms
