// A key's id is SHA-256 of its whole name's UTF-8; a name of megabytes of
// mixed scripts spends much of its read there. The reference is the plain
// form: the name's QString::toUtf8, then libcrypto's SHA-256 of it at once.
// Beside it: the key's own digest (the UTF-8 written a stretch at a time by
// the path the processor chooses, each stretch handed to libcrypto), the
// two taken in turns, each writer path alone, and SHA-256 of the bytes
// already written (the rounds alone). The chosen path must never be slower
// than the plain form on any body.
#include "InTurns.h"
#include "LinkBodies.h"
#include "base/Utf8Sha256.h"
#include "base/Utf8Writer.h"
#include "base/VectorUnits.h"

#include <openssl/evp.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using Writer = quelt::Utf8Writer::Written (*)(QStringView, qsizetype, qsizetype, unsigned char*);

void writeWhole(benchmark::State& state, Writer writer, bool (*runs)(), const QString& text) {
    if (!runs()) {
        state.SkipWithError("this processor does not run the path");
        return;
    }
    const qsizetype stretch = state.range(0);
    std::vector<unsigned char> buffer(std::size_t(quelt::Utf8Writer::room(stretch)));
    for (auto _ : state) {
        qsizetype bytes = 0;
        for (qsizetype i = 0; i < text.size();) {
            const auto written = writer(text, i, std::min(text.size(), i + stretch), buffer.data());
            bytes += written.bytes;
            i = written.end;
        }
        benchmark::DoNotOptimize(bytes);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * text.size());
}

bool always() {
    return true;
}

// libcrypto's SHA-256 looked up once, as the key's digest does.
const EVP_MD* sha256() {
    static const EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return md;
}

QByteArray keyDigest(const QString& text) {
    quelt::Utf8Sha256 digest;
    digest.add(text);
    return digest.result();
}

// The plain form: the whole UTF-8 made by Qt, then hashed at once.
QByteArray plainDigest(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.constData(), std::size_t(bytes.size()), digest, &size, sha256(), nullptr);
    return QByteArray(reinterpret_cast<const char*>(digest), qsizetype(size));
}

void digestBytes(benchmark::State& state, const QByteArray& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    for (auto _ : state) {
        EVP_Digest(bytes.constData(), std::size_t(bytes.size()), digest, &size, sha256(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// What one key of an ordinary list hashes: its kind, host, port, user and
// name joined by "|".
QString shortName() {
    return QStringLiteral(
        "vless|edge12.example.test|443|0f1e2d3c-aaaa-bbbb-cccc-000000000012|Узел 12 (резерв) 🇩🇪");
}

const bool registered = [] {
    const struct {
        const char* name;
        Writer writer;
        bool (*runs)();
    } paths[] = {
        {"scalar", quelt::Utf8Writer::writeScalar, always},
        {"avx2", quelt::Utf8Writer::writeVector, quelt::VectorUnits::avx2},
    };
    const struct {
        const char* name;
        QString (*make)();
    } bodies[] = {
        {"mixedname", bench::mixedName}, {"longname", bench::longName}, {"shortname", shortName}};
    for (const auto& body : bodies) {
        const auto text = std::make_shared<const QString>(body.make());
        const std::string name = body.name;
        const auto unit = text->size() > 1000 ? benchmark::kMicrosecond : benchmark::kNanosecond;
        for (const auto& path : paths)
            benchmark::RegisterBenchmark(
                ("BM_Utf8Writer/" + std::string(path.name) + "/" + name).c_str(),
                [path, text](benchmark::State& s) { writeWhole(s, path.writer, path.runs, *text); })
                ->Arg(128)
                ->Arg(4096)
                ->Unit(unit);
        benchmark::RegisterBenchmark(("BM_ToUtf8/" + name).c_str(), [text](benchmark::State& s) {
            for (auto _ : s) benchmark::DoNotOptimize(text->toUtf8());
            s.SetItemsProcessed(s.iterations() * text->size());
        })->Unit(unit);
        benchmark::RegisterBenchmark(("BM_Utf8Sha256/" + name).c_str(), [text](
                                                                            benchmark::State& s) {
            for (auto _ : s) benchmark::DoNotOptimize(keyDigest(*text));
            s.SetItemsProcessed(s.iterations() * text->size());
        })->Unit(unit);
        benchmark::RegisterBenchmark(("BM_PlainSha256/" + name).c_str(), [text](
                                                                             benchmark::State& s) {
            for (auto _ : s) benchmark::DoNotOptimize(plainDigest(*text));
            s.SetItemsProcessed(s.iterations() * text->size());
        })->Unit(unit);
        benchmark::RegisterBenchmark(("BM_Utf8Sha256OverPlain/" + name).c_str(),
                                     [text](benchmark::State& s) {
                                         bench::inTurns(
                                             s, [&] { benchmark::DoNotOptimize(keyDigest(*text)); },
                                             [&] { benchmark::DoNotOptimize(plainDigest(*text)); });
                                     })
            ->UseManualTime()
            ->Unit(unit);
        const auto bytes = std::make_shared<const QByteArray>(text->toUtf8());
        benchmark::RegisterBenchmark(("BM_Sha256Bytes/" + name).c_str(), [bytes](
                                                                             benchmark::State& s) {
            digestBytes(s, *bytes);
        })->Unit(unit);
    }
    return true;
}();

}  // namespace
