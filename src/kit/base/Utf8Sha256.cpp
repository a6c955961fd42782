#include "base/Utf8Sha256.h"

#include <algorithm>

namespace quelt {

// libcrypto's SHA-256 at its own level: the rounds its EVP interface runs
// (on the processor's SHA instructions where it has them), on a state held in
// the digest itself. A key's id hashes its kind, host, port, user and name, a
// hundred-odd bytes, and every key of a list has one: an EVP context, made,
// set up through the providers and freed for each, took longer than the
// hashing (bench/README.md). OpenSSL 3 marks these calls deprecated in favour
// of EVP; they are there throughout 3.x.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

Utf8Sha256::Utf8Sha256() {
    SHA256_Init(&state_);
}

void Utf8Sha256::add(QStringView text) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        // What is left goes after the bytes gathered where it surely fits
        // there; else they are hashed first and it goes a stretch at a time.
        if (Utf8Writer::room(n - i) <= qsizetype(sizeof buffer_) - used_) {
            used_ += Utf8Writer::write(text, i, n, buffer_ + used_).bytes;
            return;
        }
        flush();
        const Utf8Writer::Written written =
            Utf8Writer::write(text, i, std::min(n, i + stretch), buffer_);
        used_ = written.bytes;
        i = written.end;
    }
}

void Utf8Sha256::flush() {
    if (used_ == 0) return;
    SHA256_Update(&state_, buffer_, std::size_t(used_));
    used_ = 0;
}

QByteArray Utf8Sha256::result() {
    flush();
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256_Final(digest, &state_);
    return QByteArray(reinterpret_cast<const char*>(digest), qsizetype(sizeof digest));
}

#pragma GCC diagnostic pop

}  // namespace quelt
