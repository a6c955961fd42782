// What the tray program logged (its diagnostics, which never go to its
// terminal) on a machine without a journal: its log files in the user's
// state folder, the older one first, each line without the time it begins
// with, so that the lines read as Qt's default message pattern writes them
// ("category: message").
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace quelt::test {

// `stateHome`: the XDG_STATE_HOME the program ran with; by default this
// process's (or ~/.local/state).
inline QByteArray programLog(QString stateHome = {}) {
    if (stateHome.isEmpty()) {
        const QByteArray state = qgetenv("XDG_STATE_HOME");
        stateHome = state.startsWith('/') ? QFile::decodeName(state)
                                          : QDir::homePath() + QStringLiteral("/.local/state");
    }
    QByteArray text;
    for (const char* name : {"/app.quelt.mac/vesk.old.log", "/app.quelt.mac/vesk.log"}) {
        QFile file(stateHome + QString::fromLatin1(name));
        if (!file.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.isEmpty()) continue;
            const qsizetype space = line.indexOf(' ');
            text += line.mid(space + 1) + '\n';
        }
    }
    return text;
}

}  // namespace quelt::test
