// The service replaced while its tunnel runs, as an update replaces it: the
// installation step stops the tunnel as for a restart, the service manager
// ends the service and starts the new one, and the tunnel comes back on the
// new service (a kept-on one by itself, any other by the application's
// start). The lock stands throughout, with keep-on on and off; with no
// start on the new service, its hold ends within its bound as any restart's
// does.
#include "RestartLockFixture.h"

namespace vesk::tunnel::servicetest {
namespace {

class ServiceReplaced : public RestartLockBase, public ::testing::WithParamInterface<bool> {
protected:
    // The running tunnel stopped for the restart, the service ended as its
    // manager ends it and started again; the lock stood meanwhile.
    void replaceTheService() {
        ASSERT_NO_FATAL_FAILURE(restartStop());
        control.reset();
        watcher.reset();
        ASSERT_NO_FATAL_FAILURE(stopServiceInOrder());
        heldThroughout("with no service running");
        ASSERT_NO_FATAL_FAILURE(startService());
        ASSERT_NO_FATAL_FAILURE(openClients());
    }
};

TEST_P(ServiceReplaced, TheLockStandsUntilTheTunnelIsUpOnTheNewService) {
    const bool keptOn = GetParam();
    ASSERT_NO_FATAL_FAILURE(bringUp(keptOn));
    ASSERT_NO_FATAL_FAILURE(replaceTheService());
    if (keptOn) {
        // The new service brings the kept-on tunnel back by itself.
        ASSERT_EQ(watcher->statusUntil(3), 3);
    } else {
        heldThroughout("the new service waiting for the start");
        EXPECT_EQ(status().value(u"status"), 1);
        // The application's connect through the new service.
        ASSERT_NO_FATAL_FAILURE(roadStart(keptOn, startWith(config, QString(), true)));
    }
    heldThroughout("up on the new service");
    EXPECT_NE(corePid(), 0);
    // The hold is over: a later restart of the service is no restart's.
    EXPECT_FALSE(QFile::exists(state_ + u"/hold.json"_s));
    ASSERT_NO_FATAL_FAILURE(usersStop(keptOn));
}

INSTANTIATE_TEST_SUITE_P(Update, ServiceReplaced, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "KeptOn" : "NotKeptOn");
                         });

using ServiceReplacedUnstarted = RestartLockBase;

// The application never starts the tunnel on the new service (it is gone):
// the new service holds only for what is left of the hold's bound, then
// gives the network back, as the service before would have.
TEST_F(ServiceReplacedUnstarted, TheNewServiceGivesTheNetworkBackWithinTheBound) {
    ASSERT_NO_FATAL_FAILURE(bringUp(false));
    ASSERT_NO_FATAL_FAILURE(restartStop());
    control.reset();
    watcher.reset();
    ASSERT_NO_FATAL_FAILURE(stopServiceInOrder());
    ASSERT_NO_FATAL_FAILURE(startService());
    heldThroughout("the new service started");
    ASSERT_TRUE(quelt::test::waitFor([&] { return !tableStands(); }, 90000))
        << "the hold never ended";
    ASSERT_NO_FATAL_FAILURE(givenBack());
    EXPECT_EQ(status().value(u"status"), 1);
    EXPECT_FALSE(QFile::exists(state_ + u"/hold.json"_s));
}

}  // namespace
}  // namespace vesk::tunnel::servicetest
