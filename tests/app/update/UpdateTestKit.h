// What the updater's tests build for themselves: an Ed25519 key pair of
// their own to sign manifests with, and ZIP archives written entry by entry
// (links and hostile names included).
#pragma once

#include "Updater.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QString>

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>

#include <stdexcept>

namespace vesk::testkit {

using namespace Qt::StringLiterals;

// Makes a new key pair for each object, so two TestKeys stand for two different makers. The object
// owns the OpenSSL key and frees it in the destructor; copying is deleted because two copies would
// free it twice.
class TestKey {
public:
    TestKey() {
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        if (!context || EVP_PKEY_keygen_init(context) != 1 || EVP_PKEY_keygen(context, &key_) != 1)
            throw std::runtime_error("no Ed25519 key");
        EVP_PKEY_CTX_free(context);
    }
    ~TestKey() { EVP_PKEY_free(key_); }
    TestKey(const TestKey&) = delete;
    TestKey& operator=(const TestKey&) = delete;

    QString publicKey() const {
        // A raw Ed25519 public key is 32 bytes, and the size passed in tells OpenSSL how much room
        // there is.
        QByteArray raw(32, '\0');
        size_t size = 32;
        EVP_PKEY_get_raw_public_key(key_, reinterpret_cast<unsigned char*>(raw.data()), &size);
        return QString::fromLatin1(raw.toBase64());
    }

    QByteArray sign(const QByteArray& message) const {
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        QByteArray signature(64, '\0');
        size_t size = 64;
        // Ed25519 hashes the message itself, so the digest has to be null, and the message is
        // signed in one call instead of piece by piece.
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key_);
        EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(message.constData()),
                       size_t(message.size()));
        EVP_MD_CTX_free(context);
        return signature;
    }

    // A manifest of the version for the archive, signed with this key.
    Updater::Manifest manifest(const QString& version, const QByteArray& archive) const {
        // The signature starts out empty and is filled in last, because message() is built from
        // the other four fields.
        Updater::Manifest m{
            version,
            u"Vesk-"_s + version + u".zip"_s,
            archive.size(),
            QString::fromLatin1(
                QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex()),
            {}};
        m.sig = QString::fromLatin1(sign(m.message()).toBase64());
        return m;
    }

private:
    EVP_PKEY* key_ = nullptr;
};

// With the defaults, {"Vesk/a", "x"} is already a plain file of mode 0644.
struct ZipEntry {
    enum class Kind { file, folder, link };
    QByteArray name;
    QByteArray data{};  // the file's bytes, or a link's target
    Kind kind = Kind::file;
    int mode = 0644;
};

// Writes the entries in the order given and passes names and link targets on as they are, which is
// how a test gets a climbing name into an archive.
inline QByteArray zip(const QList<ZipEntry>& entries) {
    archive* writer = archive_write_new();
    archive_write_set_format_zip(writer);
    // libarchive writes into this fixed buffer and cannot enlarge it, so the room is estimated
    // generously: 1 MiB, plus twice the data and 1 KiB for each entry.
    qsizetype room = 1 << 20;
    for (const ZipEntry& e : entries) room += 2 * e.data.size() + 1024;
    QByteArray out(room, '\0');
    size_t used = 0;
    archive_write_open_memory(writer, out.data(), size_t(out.size()), &used);
    for (const ZipEntry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.constData());
        switch (e.kind) {
            case ZipEntry::Kind::file:
                archive_entry_set_filetype(entry, AE_IFREG);
                // The size belongs to the header and has to be set before the header is written.
                archive_entry_set_size(entry, e.data.size());
                break;
            case ZipEntry::Kind::folder:
                archive_entry_set_filetype(entry, AE_IFDIR);
                break;
            case ZipEntry::Kind::link:
                archive_entry_set_filetype(entry, AE_IFLNK);
                archive_entry_set_symlink(entry, e.data.constData());
                break;
        }
        archive_entry_set_perm(entry, e.mode);
        archive_write_header(writer, entry);
        // A link's data has already gone into the header as its target, and a folder has none.
        if (e.kind == ZipEntry::Kind::file && !e.data.isEmpty())
            archive_write_data(writer, e.data.constData(), size_t(e.data.size()));
        archive_entry_free(entry);
    }
    // Closing writes the ZIP's central directory, so `used` is final only afterwards and the
    // buffer is cut to length after that.
    archive_write_close(writer);
    archive_write_free(writer);
    out.resize(qsizetype(used));
    return out;
}

// An update archive of the version: the bundle folder with its description
// and its programs but the `omitted` ones, and whatever else is asked for.
inline QByteArray bundleZip(const QString& version, const QList<ZipEntry>& extra = {},
                            const QString& identifier = u"app.quelt.mac"_s,
                            const QByteArrayList& omitted = {}) {
    // Without extras or omissions this gives five entries. The extras come last, so they meet a
    // bundle folder that is already there.
    QList<ZipEntry> entries{
        {"Vesk/", {}, ZipEntry::Kind::folder, 0755},
        {"Vesk/bundle.json",
         (u"{\"identifier\":\""_s + identifier + u"\",\"version\":\""_s + version + u"\"}"_s)
             .toUtf8()},
    };
    // Leaving a program out lets a test put a link or a folder of the same name in its place
    // through `extra`.
    for (const char* program : {"vesk", "vesk-web", "vesk-tunneld"})
        if (!omitted.contains(program))
            entries.append(
                {QByteArray("Vesk/") + program, "#!/bin/true\n", ZipEntry::Kind::file, 0755});
    entries += extra;
    return zip(entries);
}

}  // namespace vesk::testkit
