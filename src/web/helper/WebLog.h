// The helper's outputs: its own lines (and its pages' QML warnings) go to the
// terminal it was started at; what the web engine says of itself goes to
// the web log beside the program's state. The web engine's processes (its
// GPU process, its renderers) and its logging inside the helper write
// straight to their error output, which they share with the helper: that
// output is a pipe the helper reads on a thread of its own and writes to
// the log, which it keeps under `limit` all the while the helper runs, for
// an engine error that repeats as long as a window is open.
#pragma once

#include <QByteArray>
#include <QString>

namespace vesk::WebLog {

// The web log's size: a log that would grow past it starts afresh, between
// two lines.
inline constexpr qint64 limit = 1 << 20;

// $XDG_STATE_HOME (else ~/.local/state)/app.quelt.mac/web.log.
QString path();

// Sends the error output to the web log and installs the helper's message
// handler; the first thing the helper does, before the web engine starts.
// Where the log cannot be made, the error output stays the terminal.
void install();

// Writes to the terminal: the error output the helper was given.
void toTerminal(const QByteArray& text);

// Writes to the log what waits in the pipe, at the helper's end.
void flush();

}  // namespace vesk::WebLog
