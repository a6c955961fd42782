// The service's state folder, and the files in it, as root holds them: the
// folder root's own (mode 0700) and no link, and every file in it opened
// without following a link, so that nothing planted there (a link to a
// system file, a folder of another account) is read or written as root.
//
// The folder is opened once and every file is then opened, written, renamed
// and removed relative to that descriptor, never by a path: a folder later
// swapped for a link (by whoever owns a folder above it) leads nothing
// elsewhere, the descriptor stays with the real folder.
#pragma once

#include "Descriptor.h"

#include <QByteArray>
#include <QString>

#include <optional>

#include <sys/types.h>

namespace vesk::tunnel {

class StateFolder {
public:
    // Makes `folder` a folder of the service's own account (root), mode
    // 0700, that is no link, and opens it. A link or any other non-folder
    // standing there is removed; a folder of another account is moved aside
    // beside it, unread (it may hold what its owner planted); a missing one
    // is made. Nothing when the folder cannot be had so.
    static std::optional<StateFolder> claim(const QString& folder);
    // The folder as it stands, when it is the service's own and no link;
    // nothing otherwise. Makes and changes nothing.
    static std::optional<StateFolder> opened(const QString& folder);

    // Opens `name` (open(2) flags and mode), following no link, and only a
    // regular file of the service's own account; none otherwise. The
    // descriptor closes at every exec.
    quelt::Descriptor open(const QString& name, int flags, mode_t mode = 0600) const;

    // Writes `name` whole or not at all, with `mode` from its creation: a
    // fresh file renamed into the name's place, which takes the place of a
    // link standing there instead of writing through it.
    bool write(const QString& name, const QByteArray& bytes, mode_t mode = 0600) const;

    // Removes `name` (a file or a link, never what a link leads to); true
    // when it is gone.
    bool remove(const QString& name) const;

    // Sets the folder's mode back to 0700, whoever changed it.
    bool keepPrivate() const;

    // Whether the folder was removed since it was opened: it takes no file
    // any more.
    bool removed() const;

private:
    explicit StateFolder(quelt::Descriptor fd);

    quelt::Descriptor fd_;
};

}  // namespace vesk::tunnel
