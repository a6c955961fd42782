/*
 * Covers the elapsed time shown in a status line, from the pure text functions to the clock that
 * refreshes them, and then the blurred shadow of a shape. The text functions turn a span into
 * digits or Russian words and compute the wait until the next whole second. The clock tests
 * replace the source of the present time and call fire() by hand, so they need no real waiting;
 * the instant the clock has scheduled shows what it would do next. The shadow tests check the blur
 * weights first and then read pixels of rendered pictures.
 */
#include "TestSupport.h"

#include "controls/SkyElapsedClock.h"
#include "controls/SkyStatusLine.h"
#include "shapes/SkyShapeShadow.h"

#include <cmath>
#include <limits>

using namespace quelt::design;

TEST(SkyStatusLine, StopwatchTable) {
    // Fractions are cut off, not rounded, and negative spans show zero. Minutes get a leading zero
    // only once there are hours, and hours run on past 24: 3661 is 1:01:01 and 90000 is 25:00:00.
    const std::pair<double, const char*> cases[] = {
        {-5, "0:00"},      {0, "0:00"},         {0.99, "0:00"},      {59.9, "0:59"},
        {61, "1:01"},      {3599, "59:59"},     {3600, "1:00:00"},   {3600.5, "1:00:00"},
        {3661, "1:01:01"}, {86399, "23:59:59"}, {86400, "24:00:00"}, {90000, "25:00:00"},
        {-3600.5, "0:00"}};
    for (const auto& [span, text] : cases)
        EXPECT_EQ(SkyStatusLine::stopwatch(span), QString::fromLatin1(text)) << span;
}

TEST(SkyStatusLine, StopwatchNeverFailsOnSpansThatAreNotFinite) {
    EXPECT_EQ(SkyStatusLine::stopwatch(std::nan("")), "0:00");
    EXPECT_EQ(SkyStatusLine::stopwatch(-INFINITY), "0:00");
    // A double beyond the range of a 64-bit integer can't be cast to it with a defined result, so
    // such a span has to end at the largest value, the same one infinity gives.
    EXPECT_EQ(SkyStatusLine::stopwatch(1e300), SkyStatusLine::stopwatch(INFINITY));
    EXPECT_TRUE(
        SkyStatusLine::stopwatch(INFINITY).endsWith(QStringLiteral(":07")));  // INT64_MAX % 60 == 7
    EXPECT_EQ(SkyStatusLine::spoken(std::nan("")), "0 секунд");
    EXPECT_FALSE(SkyStatusLine::spoken(INFINITY).isEmpty());
}

TEST(SkyStatusLine, StopwatchFromInstants) {
    const QDateTime since = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    EXPECT_EQ(SkyStatusLine::stopwatch(since, since.addMSecs(3'600'500)), "1:00:00");
    EXPECT_EQ(SkyStatusLine::stopwatch(since, since.addSecs(-10)), "0:00");
}

TEST(SkyStatusLine, SpokenInRussianWords) {
    // Seconds are spoken only below one minute and dropped above it: 125 is two minutes, and 3725
    // is one hour and two minutes without its five seconds. A part that is zero is left out, so
    // 90000 is just 25 hours.
    const std::pair<double, const char*> cases[] = {
        {0, "0 секунд"},          {-12, "0 секунд"},     {1, "1 секунда"},
        {3, "3 секунды"},         {30, "30 секунд"},     {45.7, "45 секунд"},
        {59.9, "59 секунд"},      {60, "1 минута"},      {125, "2 минуты"},
        {21 * 60, "21 минута"},   {11 * 60, "11 минут"}, {3600, "1 час"},
        {3725, "1 час 2 минуты"}, {90000, "25 часов"},   {22 * 3600 + 300, "22 часа 5 минут"}};
    for (const auto& [span, text] : cases)
        EXPECT_EQ(SkyStatusLine::spoken(span), QString::fromUtf8(text)) << span;
}

TEST(SkyStatusLine, RussianPlural) {
    using P = SkyStatusLine::Plural;
    // The last digit chooses the form, except that 11 to 14 take "many", also as the last two
    // digits of a larger number: 21 is "one", 11 and 111 are "many", 101 and 1001 are "one" again.
    const std::pair<qint64, P> cases[] = {
        {0, P::many},  {1, P::one},    {2, P::few},    {4, P::few},   {5, P::many},
        {11, P::many}, {12, P::many},  {14, P::many},  {21, P::one},  {22, P::few},
        {101, P::one}, {111, P::many}, {112, P::many}, {1001, P::one}};
    for (const auto& [count, form] : cases)
        EXPECT_EQ(SkyStatusLine::russianPlural(count), form) << count;
}

TEST(SkyStatusLine, NextTickFallsOnWholeSecondsAfterSince) {
    // The odd 250 ms show that ticks are counted from the start and not from the whole seconds of
    // the wall clock.
    const QDateTime since = QDateTime::fromMSecsSinceEpoch(1'700'000'000'250, Qt::UTC);
    // Exactly on a tick the wait is a full second, not zero; a zero wait would make the timer fire
    // again at once for the same second.
    EXPECT_EQ(SkyStatusLine::millisecondsToNextTick(since, since), 1000);
    EXPECT_EQ(SkyStatusLine::millisecondsToNextTick(since, since.addMSecs(999)), 1);
    EXPECT_EQ(SkyStatusLine::millisecondsToNextTick(since, since.addMSecs(1000)), 1000);
    // 61.4 s have passed, so the next tick is at 62 s, 600 ms away.
    EXPECT_EQ(SkyStatusLine::millisecondsToNextTick(since, since.addMSecs(61'400)), 600);
    // Before the start, the wait runs to the start itself and may be longer than a second.
    EXPECT_EQ(SkyStatusLine::millisecondsToNextTick(since, since.addMSecs(-2500)), 2500);
}

namespace {

// A virtual wall clock for the elapsed clock.
class VirtualNow {
public:
    explicit VirtualNow(QDateTime start) : now_(std::move(start)) {
        // The lambda holds the address of this object, which therefore must not be copied or moved
        // while the source is installed.
        SkyElapsedClock::setNowSource([this] { return now_; });
    }
    // Clears the source again; otherwise a later clock would call a lambda whose object is gone.
    ~VirtualNow() { SkyElapsedClock::setNowSource({}); }
    void set(const QDateTime& now) { now_ = now; }

private:
    QDateTime now_;
};

}  // namespace

TEST(SkyElapsedClock, TicksLandOnSincePlusWholeSeconds) {
    const QDateTime since = QDateTime::fromMSecsSinceEpoch(1'700'000'000'250, Qt::UTC);
    VirtualNow now(since.addMSecs(3'599'400));
    SkyElapsedClock clock;
    clock.setSince(since);
    EXPECT_EQ(clock.text(), "59:59");
    EXPECT_EQ(clock.scheduled(), since.addSecs(3600));
    // The timer wakes a little early: the firing still shows its own second.
    now.set(since.addMSecs(3'599'995));
    // Now is still 5 ms short of 3600 s, which would read 59:59. The firing shows the second it
    // was scheduled for, so an early timer neither repeats a second nor skips one.
    clock.fire();
    EXPECT_EQ(clock.text(), "1:00:00");
    EXPECT_EQ(clock.spoken(), "1 час");
    EXPECT_EQ(clock.scheduled(), since.addSecs(3601));
    // Woken late, by more than a second: the next firing is the next boundary.
    now.set(since.addMSecs(3'603'700));
    clock.fire();
    // Shows 3601, the second it was armed for, although 3603.7 s have passed. The next firing is
    // planned from the present time instead, at 3604, so 3602 and 3603 are not made up for one by
    // one.
    EXPECT_EQ(clock.text(), "1:00:01");
    EXPECT_EQ(clock.scheduled(), since.addSecs(3604));
    // Five firings exactly on time, at 3604 to 3608, bring the text to 1:00:08 and must not drift
    // off the whole seconds.
    for (int k = 0; k < 5; ++k) {
        now.set(clock.scheduled());
        clock.fire();
        EXPECT_EQ(since.msecsTo(clock.scheduled()) % 1000, 0);
    }
    EXPECT_EQ(clock.text(), "1:00:08");
}

TEST(SkyElapsedClock, FutureSinceShowsZeroAndNoSinceShowsNothing) {
    const QDateTime since = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    VirtualNow now(since.addSecs(-3));
    SkyElapsedClock clock;
    int changes = 0;
    QObject::connect(&clock, &SkyElapsedClock::textChanged, [&] { ++changes; });
    clock.setSince(since);
    EXPECT_TRUE(clock.running());
    EXPECT_EQ(clock.text(), "0:00");
    EXPECT_EQ(clock.spoken(), "0 секунд");
    // With a start 3 s ahead, the first firing is at the start itself, not one second from now.
    EXPECT_EQ(clock.scheduled(), since);
    // An invalid date means no start: the clock stops and its text becomes empty.
    clock.setSince({});
    EXPECT_FALSE(clock.running());
    EXPECT_TRUE(clock.text().isEmpty());
    // One change to "0:00" and one to the empty text.
    EXPECT_EQ(changes, 2);
}

// Paused (its view not on screen), the clock keeps its text and its place
// but arms no timer, also when its start changes meanwhile; going on, it
// shows the present time at once and arms the next whole second.
TEST(SkyElapsedClock, APausedClockArmsNoTimerAndGoesOnAtThePresentTime) {
    const QDateTime since = QDateTime::fromMSecsSinceEpoch(1'700'000'000'250, Qt::UTC);
    VirtualNow now(since.addMSecs(61'500));
    SkyElapsedClock clock;
    clock.setSince(since);
    ASSERT_TRUE(clock.scheduled().isValid());
    clock.setPaused(true);
    EXPECT_TRUE(clock.running()) << "paused is not stopped: the clock stays shown";
    // An invalid instant is how the clock says that no timer is armed.
    EXPECT_FALSE(clock.scheduled().isValid());
    EXPECT_EQ(clock.text(), "1:01");
    now.set(since.addMSecs(62'100));
    clock.fire();
    EXPECT_EQ(clock.text(), "1:01") << "a late firing shows nothing while paused";
    clock.setSince(since.addSecs(-60));
    // The start moved back by 60 s while 62.1 s had passed: 122.1 s, shown as 2:02. A new start
    // refreshes the text even when paused.
    EXPECT_EQ(clock.text(), "2:02");
    EXPECT_FALSE(clock.scheduled().isValid()) << "a new start arms nothing while paused";
    now.set(since.addMSecs(125'400));
    clock.setPaused(false);
    // 125.4 + 60 = 185.4 s since the new start gives 3:05. The next whole second is 186 s after
    // that start, which is 126 s after the old one.
    EXPECT_EQ(clock.text(), "3:05");
    EXPECT_EQ(clock.scheduled(), since.addSecs(126));
}

TEST(SkyShapeShadow, KernelIsANormalisedGaussian) {
    const auto kernel = SkyShapeShadow::gaussianKernel(2);
    // Three deviations to each side and the centre: 2 × 6 + 1 = 13 weights, with the peak at index
    // 6.
    ASSERT_EQ(kernel.size(), 13u);
    double sum = 0;
    for (float weight : kernel) sum += weight;
    EXPECT_NEAR(sum, 1, 1e-6);
    EXPECT_NEAR(kernel[6] / kernel[8], std::exp(2 * 2 / (2.0 * 4)), 1e-5);  // ratio at 0 and 2 px
    // Without a deviation a single weight of 1 remains, which leaves the picture unchanged and
    // avoids dividing by zero.
    EXPECT_EQ(SkyShapeShadow::gaussianKernel(0), std::vector<float>{1.0f});
}

TEST(SkyShapeShadow, BlurredEdgeFollowsTheNormalDistribution) {
    // A wide rectangle: far from its corners the blur across the left edge is
    // the normal distribution's tail: half at the edge, 15.9 % one deviation out.
    for (double sigma : {2.0, 6.0, 18.0}) {
        SCOPED_TRACE(sigma);
        const QImage image = SkyShapeShadow::render({300, 300}, 0, false, sigma, Qt::black, 2.0);
        // Read from the picture and not taken as the 2.0 asked for: a large deviation may be
        // rendered at a lower scale, to keep it within the pixel limit checked at the end of the
        // loop.
        const double scale = image.devicePixelRatio();
        // The picture extends three deviations beyond the shape on each side, so the shape's left
        // edge lies at this distance: 6, 18 and 54 points.
        const double margin = std::ceil(3 * sigma);
        const auto alphaAt = [&](double points) {
            // Pixel centres lie at half positions, hence the 0.5 taken off before rounding. The
            // middle row is far enough from the corners for the blur to act across one edge only.
            return qAlpha(image.pixel(int(std::lround(points * scale - 0.5)), image.height() / 2)) /
                   255.0;
        };
        EXPECT_NEAR(alphaAt(margin), 0.5, 0.06);
        EXPECT_NEAR(alphaAt(margin - sigma), 0.159, 0.04);
        EXPECT_NEAR(alphaAt(margin + sigma), 0.841, 0.04);
        EXPECT_NEAR(alphaAt(margin + 150), 1.0, 0.01);
        EXPECT_NEAR(image.width() / scale, 300 + 2 * margin, 1.0);
        EXPECT_LE(sigma * scale, SkyShapeShadow::maxDeviationPixels * 2 + 1e-9);
    }
}

// The popover panel's own shadow is drawn (its time is measured by
// bench/design/SkyShapeShadowBench.cpp).
TEST(SkyShapeShadow, LargePanelShadowIsDrawn) {
    const QImage image =
        SkyShapeShadow::render({560, 400}, 18, false, 18, QColor(0, 0, 0, 56), 2.0);
    ASSERT_FALSE(image.isNull());
    // Opaque under the panel's middle, clear at the image's corner.
    EXPECT_GT(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 40);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
}
