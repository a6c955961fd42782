#include "base/Utf8Sha256.h"

#include <openssl/evp.h>

#include <algorithm>
#include <utility>

namespace quelt {

namespace {

// libcrypto's SHA-256, looked up once: EVP_sha256() makes every digest look
// the algorithm up again among the providers, which costs more than hashing
// a key of a few hundred bytes. Kept for the process's life.
const EVP_MD* sha256() {
    static const EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return md;
}

// A digest context kept by each thread and lent to one digest at a time:
// making and freeing one costs more than hashing a key's short parts (its
// kind, host, port, user and name: a hundred-odd bytes), and every key of a
// list has its id hashed. Initialising a context again resets it whole.
struct SpareContext {
    EVP_MD_CTX* context = nullptr;
    ~SpareContext() { EVP_MD_CTX_free(context); }
};
thread_local SpareContext spare;

EVP_MD_CTX* borrowContext() {
    EVP_MD_CTX* const context = std::exchange(spare.context, nullptr);
    return context ? context : EVP_MD_CTX_new();
}

// A second digest alive on the same thread made its own; the spare is kept.
void returnContext(EVP_MD_CTX* context) {
    if (spare.context)
        EVP_MD_CTX_free(context);
    else
        spare.context = context;
}

}  // namespace

Utf8Sha256::Utf8Sha256() {
    context_ = sha256() ? borrowContext() : nullptr;
    if (context_ && EVP_DigestInit_ex(context_, sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(context_);
        context_ = nullptr;
    }
    if (!context_) slow_.emplace(QCryptographicHash::Sha256);
}

Utf8Sha256::~Utf8Sha256() {
    if (context_) returnContext(context_);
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
    if (context_)
        EVP_DigestUpdate(context_, buffer_, std::size_t(used_));
    else
        slow_->addData(QByteArrayView(buffer_, used_));
    used_ = 0;
}

QByteArray Utf8Sha256::result() {
    flush();
    if (!context_) return slow_->result();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(context_, digest, &size);
    return QByteArray(reinterpret_cast<const char*>(digest), qsizetype(size));
}

}  // namespace quelt
