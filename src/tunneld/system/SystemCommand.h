// A system program run the way the service runs every one: from an argument
// list (no shell), with an environment of its own rather than whatever the
// service was started with, no input, in the C locale, and within a time
// limit.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace vesk::tunnel::SystemCommand {

// Its standard output when it ends by itself with status 0; nothing when it
// cannot start, fails or runs past the limit (it is then killed).
std::optional<QByteArray> run(const QString& program, const QStringList& arguments, int timeoutMs);
// The same, with `input` written to its standard input.
std::optional<QByteArray> run(const QString& program, const QStringList& arguments,
                              const QByteArray& input, int timeoutMs);
// The same, its standard input the file at `inputFile` (opened here, so a
// path of this process's own, /proc/self/fd/N, names its descriptor).
std::optional<QByteArray> runFromFile(const QString& program, const QStringList& arguments,
                                      const QString& inputFile, int timeoutMs);

// The first of the places that holds a regular file owned by root that no
// one else can write; empty when none does.
QString systemProgram(const QList<const char*>& places);

}  // namespace vesk::tunnel::SystemCommand
