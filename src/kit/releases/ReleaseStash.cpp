/*
 * Keeps API answers on disk as two files per key: the body in ".json", its tag and time in
 * ".meta". A write removes the old record, replaces the body and puts the new record last, so a
 * record on disk vouches for the body beside it. A read needs both files and otherwise gives
 * nothing. One process-wide lock covers the file work of reading, writing and clearing. Failures
 * to write are not reported to the caller.
 */
#include "releases/ReleaseStash.h"

#include "base/StoredForm.h"
#include "releases/ReleaseEvent.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSaveFile>
#include <QStandardPaths>

#include <cmath>

using namespace Qt::StringLiterals;

namespace quelt {

namespace {

constexpr qsizetype longestKey = 128;

// A tag goes back to the server in a header: control characters could
// break the header apart, so such a tag is no tag at all.
bool isUsableTag(const QString& tag) {
    return std::none_of(tag.begin(), tag.end(),
                        [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

// Body and record of one key are replaced one after the other; serialising
// the stash's file work keeps a reader from pairing one answer's body with
// another's record.
QMutex& fileLock() {
    static QMutex lock;
    return lock;
}

std::optional<QByteArray> readWhole(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes = file.readAll();
    // readAll returns whatever it got before an error, so without this check a cut-off body could
    // pass for a whole one.
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return bytes;
}

// QSaveFile writes to a temporary file and renames it on commit, so a failure at any step leaves
// the former file in place.
bool writeWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    // Answers fetched with the user's token: readable by the user alone.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace

std::optional<ReleaseStash::Meta> ReleaseStash::Meta::decode(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    StoredForm::Reader r(doc.object(), u"meta");
    std::optional<QString> etag = r.optText(u"etag");
    const double seconds = r.number(u"savedAt");
    if (!r.ok()) return std::nullopt;
    auto savedAt = releaseTime(seconds);
    if (!savedAt) return std::nullopt;
    Meta meta{std::move(etag), *savedAt};
    // A bad tag costs only the tag; the body and its time stay usable. A missing time, by
    // contrast, rejects the whole record above.
    if (meta.etag && !isUsableTag(*meta.etag)) meta.etag.reset();
    return meta;
}

std::optional<QByteArray> ReleaseStash::Meta::encode() const {
    if (!savedAt.isValid()) return std::nullopt;
    const double seconds = secondsSince1970(savedAt);
    if (!std::isfinite(seconds)) return std::nullopt;
    QJsonObject o{{u"savedAt"_s, seconds}};
    if (etag && isUsableTag(*etag)) o.insert(u"etag"_s, *etag);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

const std::optional<ReleaseStash>& ReleaseStash::standard() {
    static const std::optional<ReleaseStash> stash = []() -> std::optional<ReleaseStash> {
        const QString caches = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        if (caches.isEmpty()) return std::nullopt;
        return ReleaseStash(QDir(caches).filePath(u"releases"_s));
    }();
    return stash;
}

// The key becomes a file name, so separators and dots are refused: "today" passes, "a/b" and "a.b"
// do not, nor does a key of 129 characters.
bool ReleaseStash::isValidKey(QStringView key) {
    if (key.isEmpty() || key.size() > longestKey) return false;
    return std::all_of(key.begin(), key.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
               u == '-';
    });
}

std::optional<ReleaseStash::Entry> ReleaseStash::read(const QString& key) const {
    if (!isValidKey(key)) return std::nullopt;
    const QDir dir(directory_);
    QMutexLocker locker(&fileLock());
    auto body = readWhole(dir.filePath(key + u".json"_s));
    if (!body) return std::nullopt;
    auto metaBytes = readWhole(dir.filePath(key + u".meta"_s));
    if (!metaBytes) return std::nullopt;
    // Only the two reads must see a matching pair; decoding works on bytes already in memory and
    // need not hold up other callers.
    locker.unlock();
    auto meta = Meta::decode(*metaBytes);
    if (!meta) return std::nullopt;
    return Entry{meta->etag, meta->savedAt, *body};
}

void ReleaseStash::write(const QString& key, const std::optional<QString>& etag,
                         const QByteArray& body, const QDateTime& at) const {
    if (!isValidKey(key)) return;
    // Encoded before any file is touched, so an unusable time leaves the former entry as it was.
    const std::optional<QByteArray> meta = Meta{etag, at}.encode();
    if (!meta) return;
    const QDir dir(directory_);
    QMutexLocker locker(&fileLock());
    if (!QDir().mkpath(directory_) ||
        !QFile::setPermissions(directory_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return;
    const QString metaPath = dir.filePath(key + u".meta"_s);
    // The old record must go before the body changes. If the work stops halfway, a body without a
    // record reads as nothing, whereas the new body beside the old tag would let a 304 confirm the
    // wrong answer.
    if (QFile::exists(metaPath) && !QFile::remove(metaPath)) return;
    if (!writeWhole(dir.filePath(key + u".json"_s), body)) return;
    writeWhole(metaPath, *meta);
}

// Removes the directory itself with everything in it; the next write creates it again.
void ReleaseStash::clear() const {
    QMutexLocker locker(&fileLock());
    QDir(directory_).removeRecursively();
}

}  // namespace quelt
