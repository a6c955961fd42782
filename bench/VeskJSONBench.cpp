// Title and player answers run to a megabyte; reading, walking and comparing
// them must stay far below a frame. The read is measured beside the parsers
// it can be built on, on the same bytes: Qt's reader, RapidJSON's and
// simdjson's, each making its own document, and the first reader of this
// value (Qt's document, then converted).
#include "VeskJSONByQt.h"
#include "vesk/VeskJSON.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <simdjson.h>

#include <QJsonDocument>

#include <algorithm>
#include <chrono>

#include <malloc.h>

namespace {

// Freed memory stays with the program, as in a program that has run for a
// while: otherwise the allocator hands each read's megabytes back to the
// system after every iteration, and each iteration pays page faults that
// simdjson's kept parser never does and that on a busy machine swamp the
// read. Whether it does depends on the blocks freed before, so that the
// figures of one reader moved with the readers measured before it.
const bool keptMemory = [] {
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 512 * 1024 * 1024);
    return true;
}();

// About 1 MiB: 8,000 episode-like objects.
QByteArray answer() {
    QByteArray json = R"({"ok":true,"items":[)";
    for (int i = 0; i < 8000; ++i) {
        if (i) json += ',';
        json += R"({"id":)" + QByteArray::number(i) + R"(,"name":"Серия )" + QByteArray::number(i) +
                R"(","num":")" + QByteArray::number(i % 24 + 1) + R"(","dur":1420.5,"kid":false,)" +
                R"("voice":{"id":"v7","title":"Многоголосый"},"tags":["hd","sub"]})";
    }
    json += "]}";
    return json;
}

void BM_FromData(benchmark::State& state) {
    const QByteArray json = answer();
    for (auto _ : state) benchmark::DoNotOptimize(quelt::VeskJSON::fromData(json));
    state.SetBytesProcessed(qint64(state.iterations()) * json.size());
}
BENCHMARK(BM_FromData)->Unit(benchmark::kMillisecond);

// Texts simdjson does not read go through Qt's reader, and so does every
// text over 64 MiB: the same answer with a byte-order mark leading every name
// (read by simdjson first, then by Qt), with a raw tab in every name, and with
// every duration written ".5". Each is as fast per
// MiB as Qt's own document allows.
enum class Odd { mark, control, point };

QByteArray throughQt(Odd odd) {
    QByteArray json = answer();
    switch (odd) {
        case Odd::mark:
            return json.replace("\"name\":\"", "\"name\":\"\xEF\xBB\xBF");
        case Odd::control:
            return json.replace("\"Серия ", "\"Серия\t");
        case Odd::point:
            return json.replace("1420.5", ".5");
    }
    return json;
}

void BM_FromDataThroughQt(benchmark::State& state, Odd odd) {
    const QByteArray json = throughQt(odd);
    if (!quelt::VeskJSON::fromData(json)) state.SkipWithError("not read");
    for (auto _ : state) benchmark::DoNotOptimize(quelt::VeskJSON::fromData(json));
    state.SetBytesProcessed(qint64(state.iterations()) * json.size());
}
BENCHMARK_CAPTURE(BM_FromDataThroughQt, mark, Odd::mark)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FromDataThroughQt, control, Odd::control)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FromDataThroughQt, point, Odd::point)->Unit(benchmark::kMillisecond);

void BM_FromDataByQtAndConverted(benchmark::State& state) {
    const QByteArray json = answer();
    for (auto _ : state) benchmark::DoNotOptimize(quelt::test::veskJSONByQt(json));
    state.SetBytesProcessed(qint64(state.iterations()) * json.size());
}
BENCHMARK(BM_FromDataByQtAndConverted)->Unit(benchmark::kMillisecond);

void BM_QtDocument(benchmark::State& state) {
    const QByteArray json = answer();
    for (auto _ : state) benchmark::DoNotOptimize(QJsonDocument::fromJson(json));
    state.SetBytesProcessed(qint64(state.iterations()) * json.size());
}
BENCHMARK(BM_QtDocument)->Unit(benchmark::kMillisecond);

void BM_RapidJsonDocument(benchmark::State& state) {
    const QByteArray json = answer();
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse<rapidjson::kParseFullPrecisionFlag | rapidjson::kParseValidateEncodingFlag>(
            json.constData(), std::size_t(json.size()));
        benchmark::DoNotOptimize(document.HasParseError());
    }
    state.SetBytesProcessed(qint64(state.iterations()) * json.size());
}
BENCHMARK(BM_RapidJsonDocument)->Unit(benchmark::kMillisecond);

// A reused parser, as the reader keeps one per thread.
void BM_SimdjsonDocument(benchmark::State& state) {
    const QByteArray json = answer();
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element root;
        benchmark::DoNotOptimize(
            parser.parse(json.constData(), std::size_t(json.size())).get(root));
    }
    state.SetBytesProcessed(qint64(state.iterations()) * json.size());
}
BENCHMARK(BM_SimdjsonDocument)->Unit(benchmark::kMillisecond);

// The two above taken in turns within each iteration, so that a busy
// machine slows both alike: the time is the read's, "times" how many
// simdjson documents it costs.
void BM_FromDataOverSimdjson(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const QByteArray json = answer();
    simdjson::dom::parser parser;
    Clock::duration ours{}, theirs{};
    for (auto _ : state) {
        const auto start = Clock::now();
        simdjson::dom::element root;
        benchmark::DoNotOptimize(
            parser.parse(json.constData(), std::size_t(json.size())).get(root));
        const auto between = Clock::now();
        benchmark::DoNotOptimize(quelt::VeskJSON::fromData(json));
        const auto end = Clock::now();
        theirs += between - start;
        ours += end - between;
        state.SetIterationTime(std::chrono::duration<double>(end - between).count());
    }
    state.counters["times"] = double(ours.count()) / double(std::max<qint64>(theirs.count(), 1));
    state.SetBytesProcessed(qint64(state.iterations()) * json.size());
}
BENCHMARK(BM_FromDataOverSimdjson)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ReadEveryItem(benchmark::State& state) {
    const quelt::VeskJSON value = *quelt::VeskJSON::fromData(answer());
    for (auto _ : state) {
        qint64 sum = 0;
        for (const quelt::VeskJSON& item : value["items"].arr()) {
            sum += item["id"].int_().value_or(0) + item["num"].long_().value_or(0);
            sum += item["voice"]["title"].str().value_or(QString()).size();
            sum += item["kid"].flag() + qint64(item["dur"].num().value_or(0));
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ReadEveryItem)->Unit(benchmark::kMillisecond);

void BM_EqualityOfEqualValues(benchmark::State& state) {
    const QByteArray json = answer();
    const quelt::VeskJSON a = *quelt::VeskJSON::fromData(json);
    const quelt::VeskJSON b = *quelt::VeskJSON::fromData(json);  // equal, nothing shared
    for (auto _ : state) benchmark::DoNotOptimize(a == b);
}
BENCHMARK(BM_EqualityOfEqualValues)->Unit(benchmark::kMillisecond);

void BM_Data(benchmark::State& state) {
    const quelt::VeskJSON value = *quelt::VeskJSON::fromData(answer());
    for (auto _ : state) benchmark::DoNotOptimize(value.data());
}
BENCHMARK(BM_Data)->Unit(benchmark::kMillisecond);

}  // namespace
