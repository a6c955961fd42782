// A start at a terminal without a display. tools/run.sh starts the program
// there under a display and often a session bus of its own, which a later
// start from another terminal cannot know: so it writes them down, in a
// folder of the user's runtime folder that only the user may enter, for as
// long as that program runs. A later start without a display hands its
// links over that bus to the running program, or says in one line why it
// cannot start, instead of failing on the missing display.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

namespace vesk::HeadlessSession {

// What tools/run.sh writes down, one "NAME=value" line each.
struct Record {
    QString display;     // DISPLAY
    QString xauthority;  // XAUTHORITY
    QString bus;         // DBUS_SESSION_BUS_ADDRESS

    bool operator==(const Record&) const = default;
};

// The record's lines. Lines of other names are passed over; nothing when
// no bus is named (the record is of no use without one).
std::optional<Record> parse(QByteArrayView text);

// The folder the record lies in: "app.quelt.mac" in XDG_RUNTIME_DIR, or in
// "/tmp/vesk-<uid>" when the session names no runtime folder. tools/run.sh
// uses the same.
QString folder();

// The record in `folder`, read only when the folder and the file belong to
// this user and nobody else may change them: the record names the bus the
// setup link is handed to. Nothing when it is missing or not safe to read.
std::optional<Record> read(const QString& folder);

// The start without a display: hands `arguments`' links to the running
// program over this session's bus or the recorded one. Answers the exit
// status: 0 when handed over, after one line on the output that tells what
// became of them; otherwise 1 after one line on the error output. Needs a
// QCoreApplication.
int handOver(const QStringList& arguments);

// Whether this program runs in the session a headless run brought: its
// display and bus are the recorded ones. Nobody sees its windows; its
// terminal is the one place left to tell the user anything.
bool runsUnseen();

// What the program of a headless run says on its terminal's output as it
// starts with `urls`: that it runs without a screen, and where a setup link
// among them waits.
void greet(const QStringList& urls);

}  // namespace vesk::HeadlessSession
