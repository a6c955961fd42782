// Subtitles are read when an episode starts and asked for their text on
// every frame: 1,500 cues (about 120 KB) must read quickly, and a lookup must
// cost a binary search, not a scan.
#include "vesk/WebVTT.h"

#include <benchmark/benchmark.h>

using namespace quelt;

namespace {

QString subtitles() {
    QString text = QStringLiteral("WEBVTT\n\n");
    for (int i = 0; i < 1500; ++i) {
        const int start = i * 2;
        text += QStringLiteral(
                    "%1\n00:%2:%3.000 --> 00:%4:%5.500 align:start position:10%\n"
                    "<v Speaker>Строка субтитров номер %1 с &amp; и <i>курсивом</i></v>\n"
                    "и вторая строка реплики, чуть длиннее первой\n\n")
                    .arg(i)
                    .arg(start / 60, 2, 10, QChar(u'0'))
                    .arg(start % 60, 2, 10, QChar(u'0'))
                    .arg((start + 1) / 60, 2, 10, QChar(u'0'))
                    .arg((start + 1) % 60, 2, 10, QChar(u'0'));
    }
    return text;
}

void BM_Parse(benchmark::State& state) {
    const QString text = subtitles();
    for (auto _ : state) benchmark::DoNotOptimize(WebVTT::fromParsing(text));
    state.SetBytesProcessed(qint64(state.iterations()) * text.toUtf8().size());
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

void BM_TenThousandLookups(benchmark::State& state) {
    const WebVTT vtt = WebVTT::fromParsing(subtitles());
    for (auto _ : state)
        for (int i = 0; i < 10000; ++i) benchmark::DoNotOptimize(vtt.textAt(i * 0.3));
}
BENCHMARK(BM_TenThousandLookups)->Unit(benchmark::kMillisecond);

}  // namespace
