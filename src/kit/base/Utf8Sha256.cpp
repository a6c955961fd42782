#include "base/Utf8Sha256.h"

#include "base/Sha256Rounds.h"
#include "base/Utf8Writer.h"
#include "base/VectorUnits.h"

#include <QCryptographicHash>

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>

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

#ifdef QUELT_VECTOR_SHA

struct Utf8Sha256::Rounds {
    explicit Rounds(bool wide) : wide(wide) {}

    bool wide;  // the AVX-512 writer
    Sha256Lanes lanes = Sha256Rounds::start();
    // The bytes after the last whole block hashed, and how many were added.
    alignas(16) unsigned char rest[64] = {};
    qsizetype restBytes = 0;
    quint64 total = 0;

    // Two stretches in turn: while one is written, the blocks of the one
    // before are hashed between its steps (Utf8Writer::writeAvx512Hashing,
    // writeVectorHashing), the bytes short of a whole block carried to the
    // front of the next.
    QUELT_TARGET_SHA void add(QStringView text) {
        alignas(64) unsigned char buffers[2][64 + Utf8Writer::room(piece)];
        unsigned char* current = buffers[0];
        unsigned char* next = buffers[1];
        std::memcpy(current, rest, std::size_t(restBytes));
        const qsizetype n = text.size();
        const Utf8Writer::Written first =
            Utf8Writer::write(text, 0, std::min(n, piece), current + restBytes);
        qsizetype i = first.end;
        qsizetype bytes = restBytes + first.bytes;
        total += quint64(first.bytes);
        for (;;) {
            const qsizetype blocks = bytes / 64;
            const qsizetype carried = bytes % 64;
            qsizetype hashed = 0;
            qsizetype written = 0;
            if (i < n) {
                const auto writeHashing =
                    wide ? Utf8Writer::writeAvx512Hashing : Utf8Writer::writeVectorHashing;
                const Utf8Writer::Written step =
                    writeHashing(text, i, std::min(n, i + piece), next + carried, lanes, current,
                                 blocks, hashed);
                i = step.end;
                written = step.bytes;
                total += quint64(written);
            }
            for (; hashed < blocks; ++hashed) Sha256Rounds::block(lanes, current + 64 * hashed);
            std::memcpy(next, current + 64 * blocks, std::size_t(carried));
            std::swap(current, next);
            bytes = carried + written;
            if (written == 0) break;
        }
        std::memcpy(rest, current, std::size_t(bytes));
        restBytes = bytes;
    }

    QUELT_TARGET_SHA QByteArray result() {
        QByteArray digest(32, Qt::Uninitialized);
        Sha256Rounds::finish(lanes, rest, restBytes, total,
                             reinterpret_cast<unsigned char*>(digest.data()));
        return digest;
    }
};

#else

struct Utf8Sha256::Rounds {
    explicit Rounds(bool) {}
    void add(QStringView) {}
    QByteArray result() { return {}; }
};

#endif

Utf8Sha256::Utf8Sha256(Engine engine) {
    if (engine != Engine::library && VectorUnits::sha())
        rounds_ = std::make_unique<Rounds>(engine == Engine::best && VectorUnits::avx512());
    else
        library_ = std::make_unique<Library>();
}

Utf8Sha256::~Utf8Sha256() = default;

void Utf8Sha256::add(QStringView text) {
    if (text.isEmpty()) return;
    if (rounds_)
        rounds_->add(text);
    else
        library_->add(text);
}

QByteArray Utf8Sha256::result() {
    return rounds_ ? rounds_->result() : library_->result();
}

}  // namespace quelt
