/*
 * Checks the running memory record kept by MemoryWatch, from single samples to the one-line
 * summary with its hourly trend. The fixture replaces clock and footprint with values the tests
 * set by hand, so results can be compared exactly. The record is reached through static calls and
 * outlives a test, hence the reset on both sides. Calling sample() adds a reading to the record,
 * while trace() reports the current footprint beside it without recording anything.
 */
#include "tunnel/MemoryWatch.h"

#include "TestSupport.h"
#include "base/VirtualTime.h"

using namespace quelt;
using namespace Qt::StringLiterals;

namespace {

constexpr quint64 MiB = 1024 * 1024;

// A scripted footprint on virtual time; the watch is emptied before and after.
class MemoryWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The lambda reads the member at call time, so assigning footprint in a test changes the
        // next reading.
        MemoryWatch::inject(time, [this] { return footprint; });
        MemoryWatch::reset();
    }
    void TearDown() override {
        // The injected lambda holds this, so it has to go before the fixture is destroyed.
        MemoryWatch::inject(nullptr, nullptr);
        MemoryWatch::reset();
    }

    std::shared_ptr<VirtualTime> time = std::make_shared<VirtualTime>();
    quint64 footprint = 100 * MiB;
};

}  // namespace

TEST_F(MemoryWatchTest, TraceBeforeAnySampleIsEmptyAndEarly) {
    const MemoryWatch::Trace t = MemoryWatch::trace();
    // Fields run: now, peak, first, samples, minutes.
    EXPECT_EQ(t, (MemoryWatch::Trace{100 * MiB, 0, 0, 0, 0}));
    EXPECT_TRUE(t.summary().endsWith(u"рано судить"_s));
    EXPECT_EQ(MemoryWatch::trace().samples, 0);  // trace counts nothing
}

TEST_F(MemoryWatchTest, SamplesKeepFirstAndPeak) {
    MemoryWatch::sample();
    time->advance(1);
    footprint = 150 * MiB;
    MemoryWatch::Trace t = MemoryWatch::sample();
    EXPECT_EQ(t, (MemoryWatch::Trace{150 * MiB, 150 * MiB, 100 * MiB, 2, 0}));

    footprint = 120 * MiB;
    t = MemoryWatch::sample();
    EXPECT_EQ(t.peak, 150 * MiB);
    footprint = 400 * MiB;
    t = MemoryWatch::trace();  // sees the footprint but does not raise the peak
    EXPECT_EQ(t.now, 400 * MiB);
    EXPECT_EQ(t.peak, 150 * MiB);
    EXPECT_EQ(t.samples, 3);
}

TEST_F(MemoryWatchTest, MinutesTruncateAndTheTrendWaitsTenMinutes) {
    MemoryWatch::sample();
    // 599 seconds count as 9 whole minutes, one short of a trend.
    time->advance(9 * 60 + 59);
    footprint = 110 * MiB;
    MemoryWatch::Trace t = MemoryWatch::sample();
    EXPECT_EQ(t.minutes, 9);
    EXPECT_EQ(t.growthMBPerHour(), 0);
    EXPECT_TRUE(t.summary().endsWith(u"тренд рано судить"_s));

    time->advance(1);
    t = MemoryWatch::sample();
    EXPECT_EQ(t.minutes, 10);
    // (110 - 100) MiB over 10 minutes, times 60.
    EXPECT_DOUBLE_EQ(t.growthMBPerHour(), 60.0);
    EXPECT_TRUE(t.summary().endsWith(u"тренд +60.0 МБ/ч"_s));
}

TEST_F(MemoryWatchTest, SummaryLineIsExactUnderARussianLocale) {
    test::RussianLocale russian;
    ASSERT_TRUE(russian.active()) << "the ru_RU.UTF-8 locale is not installed";
    footprint = 100 * MiB;
    MemoryWatch::sample();
    time->advance(12 * 60 + 30);
    // The trend divides by the truncated minutes: 50.05 / 12 * 60 = 250.25, shown as 250.3; 12.5
    // minutes would give 240.2.
    footprint = 150 * MiB + 52429;  // 150.05 MiB
    const MemoryWatch::Trace t = MemoryWatch::sample();
    EXPECT_EQ(t.summary(), u"память 150.1 МБ, пик 150.1, старт 100.0, 12 мин, тренд +250.3 МБ/ч"_s);

    const MemoryWatch::Trace fell{90 * MiB, 100 * MiB, 100 * MiB, 5, 60};
    EXPECT_DOUBLE_EQ(fell.growthMBPerHour(), -10.0);
    EXPECT_EQ(fell.summary(),
              u"память 90.0 МБ, пик 100.0, старт 100.0, 60 мин, тренд -10.0 МБ/ч"_s);
}

TEST_F(MemoryWatchTest, ResetStartsANewRun) {
    MemoryWatch::sample();
    time->advance(30 * 60);
    MemoryWatch::reset();
    EXPECT_EQ(MemoryWatch::trace(), (MemoryWatch::Trace{100 * MiB, 0, 0, 0, 0}));
    footprint = 70 * MiB;
    const MemoryWatch::Trace t = MemoryWatch::sample();
    EXPECT_EQ(t, (MemoryWatch::Trace{70 * MiB, 70 * MiB, 70 * MiB, 1, 0}));
}

TEST_F(MemoryWatchTest, RefusedQueryCountsAsZero) {
    footprint = 0;
    MemoryWatch::sample();
    footprint = 80 * MiB;
    MemoryWatch::sample();
    footprint = 0;
    // The first reading stays 0 although 80 MiB followed, so zero does not mean "not sampled yet".
    const MemoryWatch::Trace t = MemoryWatch::sample();
    EXPECT_EQ(t, (MemoryWatch::Trace{0, 80 * MiB, 0, 3, 0}));
}

TEST(MemoryWatchFootprint, ReadsThisProcessAnonymousMemory) {
    const quint64 bytes = MemoryWatch::footprint();
    EXPECT_GT(bytes, 0u);
    EXPECT_EQ(bytes % 1024, 0u);
}
