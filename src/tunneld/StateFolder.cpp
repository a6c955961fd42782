/*
 * Holds one folder by an open descriptor and does its file work relative to that descriptor, so a
 * path swapped later does not redirect it. claim() makes the folder or clears its place first,
 * while opened() only takes one that already stands; both hand the descriptor to an object that
 * closes it at its end. Reading, writing and removing then take a single entry name, and ownership
 * is judged by the process's effective user.
 */
#include "StateFolder.h"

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

// `fd` when it is open on a `type` (S_IFDIR, S_IFREG) that is the
// service's own; closed, and -1, otherwise.
int ownedOrClosed(int fd, mode_t type) {
    if (fd < 0) return -1;
    struct stat st {};
    // The check is made on the open descriptor, not on the name, so what was checked is also what
    // the caller goes on to use.
    if (::fstat(fd, &st) != 0 || (st.st_mode & S_IFMT) != type || st.st_uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A folder `name` in the folder `at` (a descriptor, or AT_FDCWD for a
// path), opened without following a link, when it is the service's own.
int openOwnFolder(int at, const QByteArray& name) {
    return ownedOrClosed(
        ::openat(at, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC), S_IFDIR);
}

// A name of one entry of the folder: nothing that leaves it.
bool isEntry(const QString& name) {
    return !name.isEmpty() && !name.contains(u'/') && name != u"." && name != u"..";
}

// The folder that holds the state folder, for the while the state folder is
// had: everything done at the state folder's place goes relative to it.
class Parent {
public:
    explicit Parent(const QString& path)
        : fd_(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    Parent(const Parent&) = delete;
    Parent& operator=(const Parent&) = delete;
    ~Parent() {
        if (fd_ >= 0) ::close(fd_);
    }
    int fd() const { return fd_; }

private:
    int fd_;
};

// Takes what stands at the folder's place away; false when it cannot.
bool clear(int parent, const QByteArray& name, const struct stat& st) {
    // unlinkat() takes a link itself away, not what it points to, and an entry already gone counts
    // as cleared.
    if (!S_ISDIR(st.st_mode))
        return ::unlinkat(parent, name.constData(), 0) == 0 || errno == ENOENT;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray aside =
            name + ".foreign-" + QByteArray::number(::getpid()) + "-" + QByteArray::number(attempt);
        // With RENAME_NOREPLACE a name in use gives EEXIST instead of being overwritten, and the
        // next number is tried: for a folder "state" and pid 812, "state.foreign-812-0", then
        // "state.foreign-812-1".
        if (::renameat2(parent, name.constData(), parent, aside.constData(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

}  // namespace

StateFolder::StateFolder(int fd) : fd_(fd) {}

// The source is left with -1, so that only one object closes the descriptor.
StateFolder::StateFolder(StateFolder&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

StateFolder& StateFolder::operator=(StateFolder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

StateFolder::~StateFolder() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<StateFolder> StateFolder::claim(const QString& folder) {
    if (folder.isEmpty()) return std::nullopt;
    // cleanPath() drops a trailing slash, so "/var/lib/state/" still gives the name "state"; "/"
    // gives an empty name and is refused below.
    const QFileInfo place(QDir::cleanPath(folder));
    if (!isEntry(place.fileName())) return std::nullopt;
    const QByteArray name = QFile::encodeName(place.fileName());
    QDir().mkpath(place.absolutePath());
    const Parent parent(place.absolutePath());
    if (parent.fd() < 0) return std::nullopt;
    // Each change at the place is followed by a fresh look. The longest undisturbed way takes all
    // three passes: a foreign folder is moved aside, a new one is made, and the third pass opens
    // it.
    for (int attempt = 0; attempt < 3; ++attempt) {
        struct stat st {};
        if (::fstatat(parent.fd(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
                if (!clear(parent.fd(), name, st)) return std::nullopt;
                continue;
            }
            StateFolder own(openOwnFolder(parent.fd(), name));
            // The entry may have changed since fstatat() looked at it, so a refused open leads to
            // another look rather than to failure.
            if (own.fd_ < 0) continue;
            if (!own.keepPrivate()) return std::nullopt;
            return own;
        }
        if (errno != ENOENT) return std::nullopt;
        // EEXIST means that someone else made an entry in between; the next pass judges it like
        // any other.
        if (::mkdirat(parent.fd(), name.constData(), 0700) != 0 && errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<StateFolder> StateFolder::opened(const QString& folder) {
    if (folder.isEmpty()) return std::nullopt;
    // O_NOFOLLOW covers only the last part of the path, and a trailing slash would have a link
    // there followed after all; cleanPath() takes that slash off.
    const int fd = openOwnFolder(AT_FDCWD, QFile::encodeName(QDir::cleanPath(folder)));
    if (fd < 0) return std::nullopt;
    return StateFolder(fd);
}

int StateFolder::open(const QString& name, int flags, mode_t mode) const {
    if (fd_ < 0 || !isEntry(name)) return -1;
    return ownedOrClosed(
        ::openat(fd_, QFile::encodeName(name).constData(), flags | O_NOFOLLOW | O_CLOEXEC, mode),
        S_IFREG);
}

bool StateFolder::write(const QString& name, const QByteArray& bytes, mode_t mode) const {
    if (fd_ < 0 || !isEntry(name)) return false;
    const QByteArray target = QFile::encodeName(name);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray fresh =
            "." + target + "." + QByteArray::number(::getpid()) + "." + QByteArray::number(attempt);
        // O_EXCL makes sure the file is new: a leftover of the same name is passed over for the
        // next number, never written into.
        const int fd = ::openat(fd_, fresh.constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        qsizetype done = 0;
        // One write() may take only part of the bytes. An error ends the loop with done short of
        // the size, which fails the whole write below.
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0) break;
            done += n;
        }
        // The umask may have trimmed the mode at creation, so it is set again. The bytes are
        // synced before the rename, or a crash could leave the name on a file whose contents never
        // reached the disk.
        const bool whole = done == bytes.size() && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
        ::close(fd);
        const bool written =
            whole && ::renameat(fd_, fresh.constData(), fd_, target.constData()) == 0;
        // On failure the fresh file goes and the target keeps what it had before.
        if (!written) ::unlinkat(fd_, fresh.constData(), 0);
        return written;
    }
    return false;
}

bool StateFolder::remove(const QString& name) const {
    if (fd_ < 0 || !isEntry(name)) return false;
    return ::unlinkat(fd_, QFile::encodeName(name).constData(), 0) == 0 || errno == ENOENT;
}

// Works through the descriptor, and also corrects a folder that already stood with a wider mode.
bool StateFolder::keepPrivate() const {
    return fd_ >= 0 && ::fchmod(fd_, 0700) == 0;
}

bool StateFolder::removed() const {
    struct stat st {};
    // A deleted folder can still be held open; its link count of zero gives it away.
    return fd_ < 0 || ::fstat(fd_, &st) != 0 || st.st_nlink == 0;
}

}  // namespace vesk::tunnel
