/*
 * Reads a ZIP through libarchive, from a path or from memory, and writes its entries under a
 * target folder. Both ways in open a reader and hand it to unpack(), which checks an entry's name,
 * type and link target before it passes the header, and then the data, to a disk writer. The first
 * refusal or failed write ends the run, and what was written until then stays in the folder. The
 * checks and the rewritten paths split names by the same function, so they agree on what a
 * component is.
 */
#include "UpdateArchive.h"

#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace vesk::UpdateArchive {

using namespace Qt::StringLiterals;

namespace {

// Readers and writers share libarchive's one handle type but are freed by different functions, so
// each has its own deleter.
struct ReadCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteCloser {
    void operator()(archive* a) const { archive_write_free(a); }
};

// Drops empty and "." parts but keeps "..", which the callers must judge: "./bin//x" gives bin and
// x.
QList<QByteArray> components(const QByteArray& path) {
    QList<QByteArray> parts;
    for (const QByteArray& part : path.split('/'))
        if (!part.isEmpty() && part != ".") parts.append(part);
    return parts;
}

std::expected<void, Refusal> refuse(const QString& reason) {
    return std::unexpected(Refusal{reason});
}

std::expected<void, Refusal> unpack(archive* reader, const QString& target, const Limits& limits) {
    // Names were checked above; the paths handed on are absolute under the
    // target, so only links on the way are left for the library to refuse.
    const int flags =
        ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT;
    std::unique_ptr<archive, WriteCloser> writer(archive_write_disk_new());
    if (!writer) return refuse(u"no writer"_s);
    archive_write_disk_set_options(writer.get(), flags);

    // The target's real path: a link among its own parents (a home folder
    // reached through one) is no link inside the archive.
    const QString real = QFileInfo(target).canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist, so the target has to be made
    // before the call.
    if (real.isEmpty()) return refuse(u"no target folder"_s);
    const QByteArray root = QFile::encodeName(real);
    qint64 entries = 0;
    qint64 written = 0;
    archive_entry* entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader, &entry);
        if (status == ARCHIVE_EOF) break;
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            return refuse(QString::fromUtf8(archive_error_string(reader)));
        // Counted before the test: with a limit of 20,000 the 20,000th entry passes and the next
        // one is refused.
        if (++entries > limits.entries) return refuse(u"too many entries"_s);

        const char* rawName = archive_entry_pathname(entry);
        const QByteArray name = rawName ? QByteArray(rawName) : QByteArray();
        if (!isSafeName(name)) return refuse(u"unsafe name"_s);
        if (archive_entry_hardlink(entry)) return refuse(u"hard link"_s);
        const mode_t type = archive_entry_filetype(entry);
        if (type == AE_IFLNK) {
            const char* link = archive_entry_symlink(entry);
            if (!link || !isSafeLink(name, QByteArray(link)))
                return refuse(u"link out of the tree"_s);
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            return refuse(u"special file"_s);
        }

        // Rebuilt from the components, so "./bin//x" is written as bin/x under the root. This has
        // to come after the checks, which judge the name as the archive gives it.
        archive_entry_set_pathname(entry, (root + '/' + components(name).join('/')).constData());
        // No set-id bits, nothing writable by others.
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
        // The flags do not ask for owners to be restored, so files belong to the user who unpacks;
        // the archive's own ids are dropped here too.
        archive_entry_set_uid(entry, 0);
        archive_entry_set_gid(entry, 0);
        // Stricter than reading: a warning from the reader is let through, but anything short of
        // ARCHIVE_OK from the writer ends the run.
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
            return refuse(QString::fromUtf8(archive_error_string(writer.get())));

        if (type == AE_IFREG) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            for (;;) {
                const int read = archive_read_data_block(reader, &block, &size, &offset);
                if (read == ARCHIVE_EOF) break;
                if (read != ARCHIVE_OK && read != ARCHIVE_WARN)
                    return refuse(QString::fromUtf8(archive_error_string(reader)));
                // Adds up the blocks really read, over all entries, not the sizes the headers
                // declare. The test stands before the write, so the block that passes the limit
                // never reaches the disk.
                written += qint64(size);
                if (written > limits.bytes) return refuse(u"too large"_s);
                if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK)
                    return refuse(QString::fromUtf8(archive_error_string(writer.get())));
            }
        }
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
            return refuse(QString::fromUtf8(archive_error_string(writer.get())));
    }
    if (entries == 0) return refuse(u"empty archive"_s);
    // Closed by hand because the writer leaves some work, such as folder times, until then, and
    // the deleter would swallow an error.
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return refuse(QString::fromUtf8(archive_error_string(writer.get())));
    return {};
}

std::unique_ptr<archive, ReadCloser> zipReader() {
    std::unique_ptr<archive, ReadCloser> reader(archive_read_new());
    if (reader) archive_read_support_format_zip(reader.get());
    return reader;
}

}  // namespace

bool isSafeName(const QByteArray& name) {
    if (name.isEmpty() || name.startsWith('/') || name.contains('\\') || name.contains('\0'))
        return false;
    const QList<QByteArray> parts = components(name);
    // A name such as "." or "./" is not empty but has no component left, so it is refused.
    if (parts.isEmpty()) return false;
    for (const QByteArray& part : parts)
        if (part == "..") return false;
    return true;
}

bool isSafeLink(const QByteArray& name, const QByteArray& link) {
    if (link.isEmpty() || link.startsWith('/') || link.contains('\\')) return false;
    // Up from the link's own folder (a real folder: nothing is unpacked
    // through a link), then only down. A ".." after a name could climb out
    // of wherever another link leads, so it is refused.
    qsizetype depth = components(name).size() - 1;
    bool descending = false;
    for (const QByteArray& part : components(link)) {
        if (part == "..") {
            // A link named a/b/l starts at depth 2: "../../c" brings it to 0 and passes, a third
            // ".." makes it -1 and is refused. "c/../d" is refused because it climbs after going
            // down.
            if (descending || --depth < 0) return false;
        } else {
            descending = true;
        }
    }
    return true;
}

std::expected<void, Refusal> extract(const QString& archivePath, const QString& target,
                                     const Limits& limits) {
    auto reader = zipReader();
    if (!reader) return refuse(u"no reader"_s);
    if (archive_read_open_filename(reader.get(), QFile::encodeName(archivePath).constData(),
                                   1 << 16) != ARCHIVE_OK)
        return refuse(QString::fromUtf8(archive_error_string(reader.get())));
    return unpack(reader.get(), target, limits);
}

std::expected<void, Refusal> extractBytes(const QByteArray& bytes, const QString& target,
                                          const Limits& limits) {
    auto reader = zipReader();
    if (!reader) return refuse(u"no reader"_s);
    // libarchive reads straight from this buffer without copying it, so the bytes must outlive the
    // reader; unpacking ends before this call returns.
    if (archive_read_open_memory(reader.get(), bytes.constData(), size_t(bytes.size())) !=
        ARCHIVE_OK)
        return refuse(QString::fromUtf8(archive_error_string(reader.get())));
    return unpack(reader.get(), target, limits);
}

}  // namespace vesk::UpdateArchive
