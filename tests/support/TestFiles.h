// Files a test lays out on disk for the code under test to find: a launcher
// entry, a program.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

namespace quelt::test {

// Writes bytes at path, making its folders, and returns the file's canonical
// path (the one the code under test sees after resolving links). An
// executable file is the owner's alone, as a user's own download is.
inline QString writeFile(const QString& path, const QByteArray& bytes, bool executable = false) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
    f.close();
    if (executable) f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return QFileInfo(path).canonicalFilePath();
}

// A program at relative inside dir: a script that does nothing, enough for
// anything that checks a game's executable.
inline QString makeProgram(const QTemporaryDir& dir, const QString& relative) {
    return writeFile(dir.filePath(relative), "#!/bin/sh\n", true);
}

}  // namespace quelt::test
