#include "TestSupport.h"

#include "orb/SkyBreathClock.h"
#include "orb/SkyOrbButton.h"

#include <QSignalSpy>

#include <cmath>

using namespace quelt::design;

namespace {

class VirtualSeconds {
public:
    VirtualSeconds() {
        SkyBreathClock::setNowSource([this] { return now_; });
    }
    ~VirtualSeconds() { SkyBreathClock::setNowSource({}); }
    void set(double seconds) { now_ = seconds; }

private:
    double now_ = 1000;  // a steady clock starts anywhere
};

double stepAt(double breathed, double swing = SkyOrbButton::breatheSeconds) {
    return SkyOrbButton::breathStep(SkyOrbButton::breath(breathed, swing));
}

}  // namespace

// Each firing shows the step it was armed for, and arms the next change: one
// timer, re-armed, and a new value only at a change.
TEST(SkyBreathClock, StepsFromChangeToChange) {
    VirtualSeconds now;
    SkyBreathClock clock;
    QSignalSpy changes(&clock, &SkyBreathClock::valueChanged);
    EXPECT_TRUE(std::isnan(clock.scheduled())) << "not running: nothing armed";
    clock.setRunning(true);
    EXPECT_EQ(clock.value(), 0);
    EXPECT_DOUBLE_EQ(clock.scheduled(), SkyOrbButton::nextBreathStep(0));
    for (int k = 1; k <= 30; ++k) {
        const double at = clock.scheduled();
        now.set(1000 + at);
        clock.fire();
        EXPECT_DOUBLE_EQ(clock.value(), stepAt(at)) << "step " << k;
        EXPECT_EQ(changes.count(), k);
        EXPECT_GT(clock.scheduled(), at);
    }
    // Woken a little early, the firing still shows its own step.
    const double at = clock.scheduled();
    now.set(1000 + at - 0.002);
    clock.fire();
    EXPECT_DOUBLE_EQ(clock.value(), stepAt(at));
    EXPECT_DOUBLE_EQ(clock.scheduled(), SkyOrbButton::nextBreathStep(at));
}

// Stopped (what it moves is not on screen), the breath keeps its place and
// arms nothing; running again, it goes on from where it stood, whatever
// time went by meanwhile.
TEST(SkyBreathClock, StoppedItKeepsItsPlaceAndGoesOnFromThere) {
    VirtualSeconds now;
    SkyBreathClock clock;
    clock.setRunning(true);
    now.set(1001.5);
    clock.fire();
    const double shown = clock.value();
    EXPECT_DOUBLE_EQ(shown, stepAt(clock.breathed()));
    EXPECT_GT(shown, 0);
    clock.setRunning(false);
    EXPECT_TRUE(std::isnan(clock.scheduled()));
    now.set(1500);
    clock.fire();
    EXPECT_EQ(clock.value(), shown) << "a late firing changes nothing while stopped";
    EXPECT_DOUBLE_EQ(clock.breathed(), 1.5);
    clock.setRunning(true);
    EXPECT_DOUBLE_EQ(clock.breathed(), 1.5);
    EXPECT_DOUBLE_EQ(clock.scheduled(), SkyOrbButton::nextBreathStep(1.5));
    now.set(1500 + clock.scheduled() - 1.5);
    clock.fire();
    EXPECT_DOUBLE_EQ(clock.value(), stepAt(SkyOrbButton::nextBreathStep(1.5)));
}

TEST(SkyBreathClock, ANewSwingShowsItsBreathAtOnce) {
    VirtualSeconds now;
    SkyBreathClock clock;
    clock.setRunning(true);
    now.set(1001);
    clock.setSwing(1000);  // one second each way: a second in, at the top
    EXPECT_EQ(clock.value(), 1);
    EXPECT_DOUBLE_EQ(clock.scheduled(), SkyOrbButton::nextBreathStep(1, 1));
    clock.setSwing(0);  // no swing: nothing breathes, nothing is armed
    EXPECT_EQ(clock.value(), 0);
    EXPECT_TRUE(std::isnan(clock.scheduled()));
}
