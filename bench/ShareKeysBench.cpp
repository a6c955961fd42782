// Subscription bodies are read on every refresh of a foreign setup and may be
// as large as the 2 MiB the fetch accepts; the link finder must stay linear
// even where a name holds a huge run of white space.
#include "InTurns.h"
#include "LinkBodies.h"
#include "RawValue.h"
#include "base/VectorUnits.h"
#include "links/LineMarks.h"
#include "links/NameBrackets.h"
#include "links/ShareKeys.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <malloc.h>

#include <algorithm>
#include <memory>
#include <string>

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

// The finder's two passes over the long mixed name, each path alone: the
// bracket check and the search for the line's end or the next link.
using NamePass = qsizetype (*)(QStringView);

bool always() {
    return true;
}

void BM_NamePass(benchmark::State& state, NamePass pass, bool (*runs)()) {
    if (!runs()) {
        state.SkipWithError("the processor lacks these instructions");
        return;
    }
    const QString body = bench::mixedName();
    const QStringView name = QStringView(body).sliced(body.indexOf(u'#') + 1);
    for (auto _ : state) benchmark::DoNotOptimize(pass(name));
    state.SetBytesProcessed(state.iterations() * name.size());
}

namespace NameBrackets = quelt::NameBrackets;
namespace LineMarks = quelt::LineMarks;
namespace VectorUnits = quelt::VectorUnits;

BENCHMARK_CAPTURE(BM_NamePass, brackets_scalar, NameBrackets::unbalancedClosingScalar, always)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_NamePass, brackets_avx2, NameBrackets::unbalancedClosingVector,
                  VectorUnits::avx2)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(
    BM_NamePass, linemarks_scalar, [](QStringView name) { return LineMarks::nextScalar(name, 0); },
    always)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(
    BM_NamePass, linemarks_avx2, [](QStringView name) { return LineMarks::nextVector(name, 0); },
    VectorUnits::avx2)
    ->Unit(benchmark::kMicrosecond);

// A hostile name: "a" and two spaces, over and over, so that every third
// unit starts a run of white space that might end the name. The finder and
// the whole read, from 1/16 of the ordinary body's size to the whole of it
// (all within the processor's last cache): both must grow linearly, which
// Google Benchmark's fit (BigO, and RMS the spread around it) shows.
QString hostileName(qsizetype units) {
    QString body = QStringLiteral("vless://a@h.test:1#");
    body.reserve(units + 3);
    while (body.size() < units) body += QStringLiteral("a  ");
    return body;
}

void BM_GrowthFinder(benchmark::State& state) {
    const QString body = hostileName(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(quelt::ShareKeys::links(body));
    state.SetComplexityN(body.size());
    state.SetItemsProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_GrowthFinder)
    ->RangeMultiplier(2)
    ->Range(bench::linkBodySize / 16, bench::linkBodySize)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

void BM_GrowthRead(benchmark::State& state) {
    const QString body = hostileName(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(quelt::ShareKeys::fromParsing(body));
    state.SetComplexityN(body.size());
    state.SetItemsProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_GrowthRead)
    ->RangeMultiplier(2)
    ->Range(bench::linkBodySize / 16, bench::linkBodySize)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

// The link pattern as one regular expression (PCRE2 with its JIT): the
// baseline that the hand-written finder must beat on every body.
const QRegularExpression& linkPattern() {
    static const QRegularExpression pattern = [] {
        QStringList schemes;
        for (const auto kind : quelt::allCases<quelt::ShareKey::Kind>())
            schemes.append(QRegularExpression::escape(quelt::ShareKey::scheme(kind)));
        schemes.append(QStringLiteral("socks5"));
        for (const QString& scheme : quelt::ShareKey::knownButUnsupported())
            schemes.append(QRegularExpression::escape(scheme));
        const QString space = QStringLiteral(R"([\t\n\f\r\p{Z}])");
        const QString start =
            QStringLiteral("(?<![A-Za-z0-9+.-])(?:") + schemes.join(u'|') + QStringLiteral(")://");
        return QRegularExpression(start + QStringLiteral(R"([^\t\n\f\r\p{Z}"'<>«»#]+(?:#(?:(?!)") +
                                      space + u'+' + start + QStringLiteral(R"()[^\n])*)?)"),
                                  QRegularExpression::CaseInsensitiveOption);
    }();
    return pattern;
}

void findByFinder(benchmark::State& state, const QString& body) {
    for (auto _ : state) benchmark::DoNotOptimize(quelt::ShareKeys::links(body));
    state.SetBytesProcessed(state.iterations() * body.size());
}

// The same output as the finder: the list of the links' texts.
QStringList linksByPattern(const QString& body) {
    QStringList found;
    for (auto it = linkPattern().globalMatch(body); it.hasNext();)
        found.append(it.next().captured());
    return found;
}

void findByPattern(benchmark::State& state, const QString& body) {
    for (auto _ : state) benchmark::DoNotOptimize(linksByPattern(body));
    state.SetBytesProcessed(state.iterations() * body.size());
}

// One pass over every character looking for one that is not there: the
// floor of any finder.
void plainScan(benchmark::State& state, const QString& body) {
    for (auto _ : state) benchmark::DoNotOptimize(QStringView(body).indexOf(u'\u0001'));
    state.SetBytesProcessed(state.iterations() * body.size());
}

void readBody(benchmark::State& state, const QString& body) {
    for (auto _ : state) benchmark::DoNotOptimize(quelt::ShareKeys::fromParsing(body));
    state.SetBytesProcessed(state.iterations() * body.size());
}

// Per body, side by side: the finder, the pattern, the plain scan, and the
// whole read (finder, then each key parsed until the list is full); then the
// whole read against the pattern's and against the read of the ordinary
// body (the mixed links), in turns.
const bool registered = [] {
    // Freed memory stays with the program: otherwise the allocator hands the
    // finders' megabytes back to the system after every iteration and each
    // iteration pays page faults, which on a busy machine swamp the scan.
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 512 * 1024 * 1024);
    const auto ordinary = std::make_shared<const QString>(bench::mixedLinks());
    for (const bench::LinkBody& fixture : bench::linkBodies) {
        const auto body = std::make_shared<const QString>(fixture.make());
        const std::string name = fixture.name;
        benchmark::RegisterBenchmark(("BM_Finder/" + name).c_str(), [body](benchmark::State& s) {
            findByFinder(s, *body);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_Pattern/" + name).c_str(), [body](benchmark::State& s) {
            findByPattern(s, *body);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_PlainScan/" + name).c_str(), [body](benchmark::State& s) {
            plainScan(s, *body);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_Read/" + name).c_str(), [body](benchmark::State& s) {
            readBody(s, *body);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(
            ("BM_ReadOverPattern/" + name).c_str(),
            [body](benchmark::State& s) {
                bench::inTurns(
                    s, [&] { benchmark::DoNotOptimize(quelt::ShareKeys::fromParsing(*body)); },
                    [&] { benchmark::DoNotOptimize(linksByPattern(*body)); });
            })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(
            ("BM_ReadOverOrdinary/" + name).c_str(),
            [body, ordinary](benchmark::State& s) {
                bench::inTurns(
                    s, [&] { benchmark::DoNotOptimize(quelt::ShareKeys::fromParsing(*body)); },
                    [&] { benchmark::DoNotOptimize(quelt::ShareKeys::fromParsing(*ordinary)); });
            })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
