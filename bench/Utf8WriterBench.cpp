// A key's id writes its whole name as UTF-8 a stretch at a time; a name of
// megabytes of mixed scripts spends most of its read there. Each path alone,
// on the long names of the link bodies, in stretches as the key writes them
// and in long ones; then the digest the key takes of it, by each engine,
// beside SHA-256 of the same bytes already written (the rounds alone).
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

void digestWhole(benchmark::State& state, quelt::Utf8Sha256::Engine engine, const QString& text) {
    for (auto _ : state) {
        quelt::Utf8Sha256 digest(engine);
        digest.add(text);
        benchmark::DoNotOptimize(digest.result());
    }
    state.SetItemsProcessed(state.iterations() * text.size());
}

void digestBytes(benchmark::State& state, const QByteArray& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    for (auto _ : state) {
        EVP_Digest(bytes.constData(), std::size_t(bytes.size()), digest, &size, EVP_sha256(),
                   nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

const bool registered = [] {
    const struct {
        const char* name;
        Writer writer;
        bool (*runs)();
    } paths[] = {
        {"scalar", quelt::Utf8Writer::writeScalar, always},
        {"avx2", quelt::Utf8Writer::writeVector, quelt::VectorUnits::avx2},
        {"avx512", quelt::Utf8Writer::writeAvx512, quelt::VectorUnits::avx512},
    };
    for (const char* body : {"mixedname", "longname"}) {
        QString made;
        for (const bench::LinkBody& fixture : bench::linkBodies)
            if (std::string(fixture.name) == body) made = fixture.make();
        const auto text = std::make_shared<const QString>(made);
        for (const auto& path : paths)
            benchmark::RegisterBenchmark(
                (std::string("BM_Utf8Writer/") + path.name + "/" + body).c_str(),
                [path, text](benchmark::State& s) { writeWhole(s, path.writer, path.runs, *text); })
                ->Arg(128)
                ->Arg(4096)
                ->Unit(benchmark::kMicrosecond);
        const struct {
            const char* name;
            quelt::Utf8Sha256::Engine engine;
        } engines[] = {
            {"best", quelt::Utf8Sha256::Engine::best},
            {"avx2", quelt::Utf8Sha256::Engine::avx2},
            {"library", quelt::Utf8Sha256::Engine::library},
        };
        for (const auto& engine : engines)
            benchmark::RegisterBenchmark(
                (std::string("BM_Utf8Sha256/") + engine.name + "/" + body).c_str(),
                [engine, text](benchmark::State& s) { digestWhole(s, engine.engine, *text); })
                ->Unit(benchmark::kMicrosecond);
        const auto bytes = std::make_shared<const QByteArray>(text->toUtf8());
        benchmark::RegisterBenchmark((std::string("BM_Sha256Bytes/") + body).c_str(),
                                     [bytes](benchmark::State& s) { digestBytes(s, *bytes); })
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

}  // namespace
