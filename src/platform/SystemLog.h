// Where the program's diagnostics go: everything said through Qt's logging
// (the categories app.quelt.mac.tunnel and app.quelt.mac.update, Qt's own
// and QML's warnings) goes where a desktop program's diagnostics go, never
// to the terminal, which keeps the lines the program writes for its user.
// Where the system runs a journal, to the journal (journald's socket, in
// its native form, as the program "vesk"); without one, to vesk.log in the
// program's state folder ($XDG_STATE_HOME/app.quelt.mac, by default
// ~/.local/state/app.quelt.mac), which is begun afresh once it grows past
// its size (the lines before are kept in vesk.old.log). QT_FORCE_STDERR_LOGGING,
// Qt's own switch, keeps them on the error output.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace vesk::platform::SystemLog {

// The log file grows to at most this many bytes before it is begun afresh.
inline constexpr qint64 fileLimit = 1 << 20;

// The program's state folder, where its logs are kept.
QString stateFolder();
// The log file without a journal.
QString filePath();

// Sends Qt's logging to the journal or the log file from now on. Called
// once, first thing in main().
void install();

// One entry of journald's native protocol: the message, its priority, the
// program and the category.
QByteArray journalEntry(QtMsgType type, const char* category, const QString& message);

}  // namespace vesk::platform::SystemLog
