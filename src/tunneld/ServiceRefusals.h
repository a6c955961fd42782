// The sentences the service refuses a peer's request with, or gives as the
// status's reason when it holds the network closed itself, each said in one
// place. Why a start was given up or a tunnel ended is TunnelEnding's.
// Every sentence says its cause and, where there is one, the next step.
#pragma once

#include <QString>

namespace vesk::tunnel::ServiceRefusals {

enum class Sentence {
    // A request the service cannot read at all.
    badRequest,
    // The application's settings could not be saved.
    settingsNotSaved,
    // An observatory asked of a tunnel that is not up.
    notConnected,
    // The core did not answer an observatory.
    coreSilent,
    // A peer whose user may not use the service.
    userNotAllowed,
    // A kept-on tunnel held closed by its rules alone: the lock's table
    // cannot be written.
    heldWithoutTable,
    // The tunnel ended, but the lock's table cannot be removed.
    tableNotRemoved,
};

QString words(Sentence sentence);

// A request whose member `member` (the wire record's own name, never a
// text of the request's) is missing or of another kind.
QString unreadableMember(const QString& member);

}  // namespace vesk::tunnel::ServiceRefusals
