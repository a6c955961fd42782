// Title and player answers run to a megabyte; reading, walking and comparing
// them must stay far below a frame.
#include "vesk/VeskJSON.h"

#include <benchmark/benchmark.h>

namespace {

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
