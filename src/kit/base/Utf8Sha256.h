// SHA-256 of texts' UTF-8, as QString::toUtf8 writes it, the texts added
// one after another and never held whole as UTF-8: a key's name may run to
// megabytes. Where the processor has the SHA instructions (and AVX2), the
// rounds of the bytes written before run between the steps that write the
// next ones; elsewhere libcrypto hashes them.
#pragma once

#include <QByteArray>
#include <QStringView>

#include <memory>

namespace quelt {

class Utf8Sha256 {
public:
    enum class Engine {
        best,     // the processor's SHA instructions where it has them, else libcrypto
        avx2,     // the SHA instructions beside the AVX2 writer, even with AVX-512 there
        library,  // libcrypto (Qt's own SHA-256 where libcrypto has none)
    };

    explicit Utf8Sha256(Engine engine = Engine::best);
    ~Utf8Sha256();
    Utf8Sha256(const Utf8Sha256&) = delete;
    Utf8Sha256& operator=(const Utf8Sha256&) = delete;

    void add(QStringView text);
    // The 32 bytes of the digest of everything added; ends the hash.
    QByteArray result();

private:
    struct Rounds;
    struct Library;
    std::unique_ptr<Rounds> rounds_;
    std::unique_ptr<Library> library_;
};

}  // namespace quelt
