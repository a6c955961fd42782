// The updater hashes archives of up to 400 MiB before installing; it should
// run near the machine's SHA-256 speed (compare "openssl speed sha256").
#include "Updater.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

static void BM_Sum256MiB(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("archive.zip"));
    constexpr qint64 total = qint64(256) << 20;
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the test file");
            return;
        }
        QByteArray block(1 << 20, '\0');
        for (qsizetype i = 0; i < block.size(); ++i) block[i] = char(i * 131 + 7);
        for (qint64 written = 0; written < total; written += block.size()) file.write(block);
    }
    for (auto _ : state) benchmark::DoNotOptimize(vesk::Updater::sum(path));
    state.SetBytesProcessed(state.iterations() * total);
}
BENCHMARK(BM_Sum256MiB)->Unit(benchmark::kMillisecond);
