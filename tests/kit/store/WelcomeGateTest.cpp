/*
 * Goes through all four input pairs: the welcome shows only when neither seen nor set up, and a
 * setup without it seen just marks it as seen.
 */
#include "store/WelcomeGate.h"

#include "TestSupport.h"

using namespace quelt;

TEST(WelcomeGate, DecidesByWhatWasSeenAndSetUp) {
    struct Case {
        bool hasSeen, hasSetup, show, markSeen;
    };
    const Case cases[] = {
        {true, true, false, false},
        {true, false, false, false},
        {false, false, true, false},
        {false, true, false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WelcomeGate::decide(c.hasSeen, c.hasSetup),
                  (WelcomeGate::Decision{c.show, c.markSeen}))
            << c.hasSeen << c.hasSetup;
}
