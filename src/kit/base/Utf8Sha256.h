// SHA-256 of texts' UTF-8, as QString::toUtf8 writes it, the texts added
// one after another and never held whole as UTF-8: a key's name may run to
// megabytes. libcrypto hashes each stretch as it is written.
#pragma once

#include <QByteArray>
#include <QStringView>

#include <memory>

namespace quelt {

class Utf8Sha256 {
public:
    Utf8Sha256();
    ~Utf8Sha256();
    Utf8Sha256(const Utf8Sha256&) = delete;
    Utf8Sha256& operator=(const Utf8Sha256&) = delete;

    void add(QStringView text);
    // The 32 bytes of the digest of everything added; ends the hash.
    QByteArray result();

private:
    struct Library;
    std::unique_ptr<Library> library_;
};

}  // namespace quelt
