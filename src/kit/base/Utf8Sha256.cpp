#include "base/Utf8Sha256.h"

#include "base/Utf8Writer.h"

#include <QCryptographicHash>

#include <openssl/evp.h>

#include <algorithm>

namespace quelt {

namespace {

// A few kilobytes of UTF-8 at a time: they stay in the first-level cache
// from being written to being hashed.
constexpr qsizetype piece = 4096;

// libcrypto's SHA-256, looked up once: EVP_sha256() makes every digest look
// the algorithm up again among the providers, which costs more than hashing
// a key of a few hundred bytes. Kept for the process's life.
const EVP_MD* sha256() {
    static const EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return md;
}

}  // namespace

// libcrypto's SHA-256 (with the processor's SHA instructions where it has
// them); Qt's own where libcrypto offers none.
struct Utf8Sha256::Library {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context{EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free};
    bool fast = context && sha256() && EVP_DigestInit_ex(context.get(), sha256(), nullptr) == 1;
    QCryptographicHash slow{QCryptographicHash::Sha256};

    void add(QStringView text) {
        unsigned char buffer[Utf8Writer::room(piece)];
        for (qsizetype i = 0; i < text.size();) {
            const auto written =
                Utf8Writer::write(text, i, std::min(text.size(), i + piece), buffer);
            if (fast)
                EVP_DigestUpdate(context.get(), buffer, std::size_t(written.bytes));
            else
                slow.addData(QByteArrayView(buffer, written.bytes));
            i = written.end;
        }
    }

    QByteArray result() {
        if (!fast) return slow.result();
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        EVP_DigestFinal_ex(context.get(), digest, &size);
        return QByteArray(reinterpret_cast<const char*>(digest), qsizetype(size));
    }
};

Utf8Sha256::Utf8Sha256() : library_(std::make_unique<Library>()) {}

Utf8Sha256::~Utf8Sha256() = default;

void Utf8Sha256::add(QStringView text) {
    if (!text.isEmpty()) library_->add(text);
}

QByteArray Utf8Sha256::result() {
    return library_->result();
}

}  // namespace quelt
