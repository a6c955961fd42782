// Subscription bodies are read on every refresh of a foreign setup and may be
// as large as the 2 MiB the fetch accepts; the link finder must stay linear
// even where a name holds a huge run of white space.
#include "links/ShareKeys.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>

namespace {

constexpr qsizetype bodySize = 2 * 1024 * 1024;

// About 2 MiB of 5,000 distinct links with long query strings and names.
QString linksBody() {
    QString body;
    body.reserve(bodySize);
    for (int i = 0; i < 5000; ++i) {
        const QString n = QString::number(i);
        QString line = QStringLiteral("vless://0f1e2d3c-aaaa-bbbb-cccc-") +
                       n.rightJustified(12, u'0') + QStringLiteral("@edge") + n +
                       QStringLiteral(
                           ".example.test:443?type=ws&security=tls&path=%2Fws&"
                           "sni=edge.example.test&fp=chrome#Узел ") +
                       n + QStringLiteral(" (резерв)");
        // Filler after the name keeps the body at its size.
        line += u' ' + QString(bodySize / 5000 - line.size() - 2, u'x');
        body += line;
        body += u'\n';
    }
    return body;
}

void BM_PlainBody(benchmark::State& state) {
    const QString body = linksBody();
    for (auto _ : state) benchmark::DoNotOptimize(quelt::ShareKeys::fromParsing(body));
    state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_PlainBody)->Unit(benchmark::kMillisecond);

void BM_Base64Body(benchmark::State& state) {
    const QString body = QString::fromLatin1(linksBody().toUtf8().toBase64());
    for (auto _ : state) benchmark::DoNotOptimize(quelt::ShareKeys::fromParsing(body));
    state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_Base64Body)->Unit(benchmark::kMillisecond);

// "vless://a@h:1#", two million spaces and "x": a backtracking matcher takes
// quadratic time here.
void BM_WhiteSpaceName(benchmark::State& state) {
    const QString body = QStringLiteral("vless://a@h.test:1#") + QString(2'000'000, u' ') + u'x';
    for (auto _ : state) benchmark::DoNotOptimize(quelt::ShareKeys::fromParsing(body));
    state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_WhiteSpaceName)->Unit(benchmark::kMillisecond);

void BM_FindLinks(benchmark::State& state) {
    const QString body = linksBody();
    for (auto _ : state) benchmark::DoNotOptimize(quelt::ShareKeys::links(body));
    state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_FindLinks)->Unit(benchmark::kMillisecond);

}  // namespace
