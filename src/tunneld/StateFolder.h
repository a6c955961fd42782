// The service's state folder, and the files in it, as root holds them: the
// folder root's own (mode 0700) and no link, and every file in it opened
// without following a link, so that nothing planted there (a link to a
// system file, a folder of another account) is read or written as root.
#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace vesk::tunnel::StateFolder {

// Makes `folder` a folder of the service's own account (root), mode 0700,
// that is no link. A link or any other non-folder standing there is
// removed; a folder of another account is moved aside beside it, unread (it
// may hold what its owner planted); a missing one is made. False when the
// folder cannot be had so.
bool claim(const QString& folder);

// Opens `name` in `folder` (open(2) flags and mode), following a link
// neither at the folder nor at the name, and only a regular file of the
// service's own account; -1 otherwise. The descriptor closes at every exec.
int open(const QString& folder, const QString& name, int flags, mode_t mode = 0600);

// Writes `name` in `folder` whole or not at all, with `mode` from its
// creation: a fresh file renamed into the name's place, which takes the
// place of a link standing there instead of writing through it.
bool write(const QString& folder, const QString& name, const QByteArray& bytes, mode_t mode = 0600);

}  // namespace vesk::tunnel::StateFolder
