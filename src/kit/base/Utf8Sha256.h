// SHA-256 of texts' UTF-8, as QString::toUtf8 writes it, the texts added
// one after another and never held whole as UTF-8: a key's name may run to
// megabytes. libcrypto hashes the UTF-8 a few kilobytes at a time, each
// stretch just after it is written; short texts (a key's kind, host, port)
// are gathered and hashed together. A digest allocates nothing.
#pragma once

#include "base/Utf8Writer.h"

#include <QByteArray>
#include <QStringView>

#include <openssl/sha.h>

namespace quelt {

class Utf8Sha256 {
public:
    Utf8Sha256();
    Utf8Sha256(const Utf8Sha256&) = delete;
    Utf8Sha256& operator=(const Utf8Sha256&) = delete;

    void add(QStringView text);
    // The 32 bytes of the digest of everything added; ends the hash.
    QByteArray result();

    // Units written at a time: their UTF-8 stays in the first-level cache
    // from being written to being hashed.
    static constexpr qsizetype stretch = 4096;

private:
    void flush();

    SHA256_CTX state_;
    qsizetype used_ = 0;
    unsigned char buffer_[Utf8Writer::room(stretch)];
};

}  // namespace quelt
