#include "StateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>

namespace vesk::tunnel::StateFolder {

namespace {

// `fd` when it is open on a `type` (S_IFDIR, S_IFREG) that is the
// service's own; closed, and -1, otherwise.
int ownedOrClosed(int fd, mode_t type) {
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || (st.st_mode & S_IFMT) != type || st.st_uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The folder itself, opened without following a link, when it is the
// service's own.
int openOwnFolder(const QByteArray& path) {
    return ownedOrClosed(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC),
                         S_IFDIR);
}

// Takes what stands at the folder's place away; false when it cannot.
bool clear(const QByteArray& path, const struct stat& st) {
    if (!S_ISDIR(st.st_mode)) return ::unlink(path.constData()) == 0 || errno == ENOENT;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray aside =
            path + ".foreign-" + QByteArray::number(::getpid()) + "-" + QByteArray::number(attempt);
        if (::renameat2(AT_FDCWD, path.constData(), AT_FDCWD, aside.constData(),
                        RENAME_NOREPLACE) == 0)
            return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

}  // namespace

bool claim(const QString& folder) {
    if (folder.isEmpty()) return false;
    const QByteArray path = QFile::encodeName(QDir::cleanPath(folder));
    for (int attempt = 0; attempt < 3; ++attempt) {
        struct stat st {};
        if (::lstat(path.constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
                if (!clear(path, st)) return false;
                continue;
            }
            const int fd = openOwnFolder(path);
            if (fd < 0) continue;
            const bool owned = ::fchmod(fd, 0700) == 0;
            ::close(fd);
            return owned;
        }
        if (errno != ENOENT) return false;
        QDir().mkpath(QFileInfo(QFile::decodeName(path)).absolutePath());
        if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return false;
    }
    return false;
}

int open(const QString& folder, const QString& name, int flags, mode_t mode) {
    if (name.isEmpty() || name.contains(u'/') || name == u"." || name == u"..") return -1;
    const int dir = openOwnFolder(QFile::encodeName(QDir::cleanPath(folder)));
    if (dir < 0) return -1;
    const int fd =
        ::openat(dir, QFile::encodeName(name).constData(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    ::close(dir);
    return ownedOrClosed(fd, S_IFREG);
}

bool write(const QString& folder, const QString& name, const QByteArray& bytes, mode_t mode) {
    if (name.isEmpty() || name.contains(u'/') || name == u"." || name == u"..") return false;
    const int dir = openOwnFolder(QFile::encodeName(QDir::cleanPath(folder)));
    if (dir < 0) return false;
    const QByteArray target = QFile::encodeName(name);
    bool written = false;
    for (int attempt = 0; attempt < 100 && !written; ++attempt) {
        const QByteArray fresh =
            "." + target + "." + QByteArray::number(::getpid()) + "." + QByteArray::number(attempt);
        const int fd = ::openat(dir, fresh.constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            break;
        }
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0) break;
            done += n;
        }
        const bool whole = done == bytes.size() && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
        ::close(fd);
        written = whole && ::renameat(dir, fresh.constData(), dir, target.constData()) == 0;
        if (!written) ::unlinkat(dir, fresh.constData(), 0);
        break;
    }
    ::close(dir);
    return written;
}

}  // namespace vesk::tunnel::StateFolder
