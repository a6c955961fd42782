// Answers of the release API kept on disk, one entry per key, so that a
// request can be made conditional on the stored answer's tag, a 304 can be
// served from it, and a failed request can fall back to it. The stash stores
// bytes, a tag and a time; what a key means and how old an entry may be are
// the client's business.
//
// For a key K the folder holds K.json (the body as received) and K.meta
// ({"etag": ..., "savedAt": seconds since 1970}). An entry exists only while
// both files exist and the record reads.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace quelt {

class ReleaseStash {
public:
    struct Entry {
        std::optional<QString> etag;
        QDateTime savedAt;
        QByteArray body;
        bool operator==(const Entry&) const = default;
    };

    // The bookkeeping record of K.meta.
    struct Meta {
        std::optional<QString> etag;
        QDateTime savedAt;
        bool operator==(const Meta&) const = default;

        // Nothing when the bytes are not a JSON object with a numeric
        // "savedAt" and an "etag" that is text, null or missing. A tag that
        // holds control characters reads as no tag.
        static std::optional<Meta> decode(const QByteArray& bytes);
        // Nothing when the time is not a real time.
        std::optional<QByteArray> encode() const;
    };

    // Touches no file; the folder need not exist.
    explicit ReleaseStash(QString directory) : directory_(std::move(directory)) {}

    // The stash in the user's caches folder ("releases"), or none when the
    // system names no caches folder; worked out once per process.
    static const std::optional<ReleaseStash>& standard();

    // Keys are 1 to 128 ASCII letters, digits and hyphens; any other key
    // reads as absent and is never written, so a key cannot name a path.
    static bool isValidKey(QStringView key);

    const QString& directory() const { return directory_; }

    std::optional<Entry> read(const QString& key) const;
    // Replaces the entry: removes K.meta, commits K.json, then writes K.meta,
    // so that a body never stands beside another answer's tag; a failure
    // anywhere leaves the key without an entry rather than a mixed one.
    // Writes of the stash run one at a time. Reports nothing.
    void write(const QString& key, const std::optional<QString>& etag, const QByteArray& body,
               const QDateTime& at) const;
    // Removes the whole folder; a missing folder is no error.
    void clear() const;

    bool operator==(const ReleaseStash&) const = default;

private:
    QString directory_;
};

}  // namespace quelt
