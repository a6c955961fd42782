/*
 * Gets hold of one directory as a descriptor and does all file work relative to it. Claiming looks
 * at the directory's place through its parent, clears or makes what is needed, then looks again
 * before opening; the plain way in only opens and checks. Directories and files opened for callers
 * pass the same test of type and owner, made on the open descriptor. Names that could lead out of
 * the directory are refused before any call to the kernel.
 */
#include "StateFolder.h"

#include "Descriptor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <utility>

namespace vesk::tunnel {

namespace {

using quelt::Descriptor;

// `fd` when it is open on a `type` (S_IFDIR, S_IFREG) that is the
// service's own; closed, and none, otherwise.
Descriptor ownedOrClosed(Descriptor fd, mode_t type) {
    struct stat st {};
    // Asked of the descriptor, not the name, so what was checked is what gets used, even if the
    // name is swapped meanwhile.
    if (!fd || ::fstat(fd.get(), &st) != 0 || (st.st_mode & S_IFMT) != type ||
        st.st_uid != ::geteuid())
        return {};
    return fd;
}

// A folder `name` in the folder `at` (a descriptor, or AT_FDCWD for a
// path), opened without following a link, when it is the service's own.
Descriptor openOwnFolder(int at, const QByteArray& name) {
    return ownedOrClosed(
        Descriptor(::openat(at, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)),
        S_IFDIR);
}

// A name of one entry of the folder: nothing that leaves it.
bool isEntry(const QString& name) {
    return !name.isEmpty() && !name.contains(u'/') && name != u"." && name != u"..";
}

// Takes what stands at the folder's place away; false when it cannot.
bool clear(int parent, const QByteArray& name, const struct stat& st) {
    if (!S_ISDIR(st.st_mode))
        return ::unlinkat(parent, name.constData(), 0) == 0 || errno == ENOENT;
    // RENAME_NOREPLACE fails with EEXIST on a taken name, so a folder set aside earlier is kept:
    // for "state" and pid 812, state.foreign-812-0 is tried, then state.foreign-812-1.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray aside =
            name + ".foreign-" + QByteArray::number(::getpid()) + "-" + QByteArray::number(attempt);
        if (::renameat2(parent, name.constData(), parent, aside.constData(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

}  // namespace

StateFolder::StateFolder(Descriptor fd) : fd_(std::move(fd)) {}

std::optional<StateFolder> StateFolder::claim(const QString& folder) {
    if (folder.isEmpty()) return std::nullopt;
    // cleanPath drops a trailing slash, without which "/a/b/" would have an empty file name; "/"
    // still has one and is refused below.
    const QFileInfo place(QDir::cleanPath(folder));
    if (!isEntry(place.fileName())) return std::nullopt;
    const QByteArray name = QFile::encodeName(place.fileName());
    QDir().mkpath(place.absolutePath());
    // The folder that holds the state folder, for the while the state
    // folder is had: everything done at its place goes relative to it.
    const Descriptor parent(::open(QFile::encodeName(place.absolutePath()).constData(),
                                   O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent) return std::nullopt;
    // A missing folder takes two passes, one to make it and one to open and check it; the third
    // leaves room for a change in between.
    for (int attempt = 0; attempt < 3; ++attempt) {
        struct stat st {};
        if (::fstatat(parent.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
                if (!clear(parent.get(), name, st)) return std::nullopt;
                continue;
            }
            StateFolder own(openOwnFolder(parent.get(), name));
            if (!own.fd_) continue;
            if (!own.keepPrivate()) return std::nullopt;
            return own;
        }
        if (errno != ENOENT) return std::nullopt;
        // On EEXIST another process made something here first; the next pass judges whose it is.
        if (::mkdirat(parent.get(), name.constData(), 0700) != 0 && errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<StateFolder> StateFolder::opened(const QString& folder) {
    if (folder.isEmpty()) return std::nullopt;
    Descriptor fd = openOwnFolder(AT_FDCWD, QFile::encodeName(QDir::cleanPath(folder)));
    if (!fd) return std::nullopt;
    return StateFolder(std::move(fd));
}

Descriptor StateFolder::open(const QString& name, int flags, mode_t mode) const {
    if (!fd_ || !isEntry(name)) return {};
    return ownedOrClosed(Descriptor(::openat(fd_.get(), QFile::encodeName(name).constData(),
                                             flags | O_NOFOLLOW | O_CLOEXEC, mode)),
                         S_IFREG);
}

bool StateFolder::write(const QString& name, const QByteArray& bytes, mode_t mode) const {
    if (!fd_ || !isEntry(name)) return false;
    const QByteArray target = QFile::encodeName(name);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // O_EXCL refuses a name left over from an earlier write, and the next number is tried.
        const QByteArray fresh =
            "." + target + "." + QByteArray::number(::getpid()) + "." + QByteArray::number(attempt);
        Descriptor fd(::openat(fd_.get(), fresh.constData(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (!fd) {
            if (errno == EEXIST) continue;
            return false;
        }
        qsizetype done = 0;
        // One call may take only part of the bytes; an error leaves `done` short, which fails the
        // check below.
        while (done < bytes.size()) {
            const ssize_t n =
                ::write(fd.get(), bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0) break;
            done += n;
        }
        // The umask may have narrowed the mode at creation, so it is set again. The bytes are
        // synced before the rename, so the target's name is not given to unsaved content.
        const bool whole =
            done == bytes.size() && ::fchmod(fd.get(), mode) == 0 && ::fsync(fd.get()) == 0;
        fd.reset();
        const bool written =
            whole && ::renameat(fd_.get(), fresh.constData(), fd_.get(), target.constData()) == 0;
        // After a failure the old target still stands; only the fresh file goes.
        if (!written) ::unlinkat(fd_.get(), fresh.constData(), 0);
        return written;
    }
    return false;
}

bool StateFolder::remove(const QString& name) const {
    if (!fd_ || !isEntry(name)) return false;
    return ::unlinkat(fd_.get(), QFile::encodeName(name).constData(), 0) == 0 || errno == ENOENT;
}

bool StateFolder::keepPrivate() const {
    return fd_ && ::fchmod(fd_.get(), 0700) == 0;
}

// The descriptor outlives the folder's removal, which shows as a link count of 0; a folder merely
// renamed keeps its links.
bool StateFolder::removed() const {
    struct stat st {};
    return !fd_ || ::fstat(fd_.get(), &st) != 0 || st.st_nlink == 0;
}

}  // namespace vesk::tunnel
