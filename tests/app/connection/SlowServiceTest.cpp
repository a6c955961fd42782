// The connect road against a tunnel service that is there but slow, as a
// busy machine makes it: the service takes the connection and answers the
// version request only after a while. The panel never offers the
// installation and never asks for the password; the connect goes on once
// the answer comes. Only a socket that is not there brings the card.
#include "SlowServiceFixture.h"

namespace vesk::slowservice {
namespace {

// However long the service takes to answer, it is running: the connect
// waits for its answer (still connecting), shows no card, asks no
// password, and connects once the answer came.
TEST_F(SlowServiceTest, AServiceThatAnswersLateIsWaitedForAndConnects) {
    for (const int delayMs : {5000, 20000}) {
        SCOPED_TRACE(delayMs);
        ASSERT_NO_FATAL_FAILURE(make());
        // It takes every connection at once and answers the version
        // request only `delayMs` after it came.
        quelt::test::StandInService service(socket_);
        ASSERT_TRUE(service.isListening());
        service.answerVersion(bundledBuild_);
        service.delay(Operation::version, delayMs);
        parts->model->connect();
        ASSERT_TRUE(waitFor([&] { return service.asked(Operation::version) >= 1; }));
        // Asked, not yet answered: still connecting, nothing offered.
        EXPECT_EQ(parts->model->phase(), PanelPhase::starting);
        EXPECT_EQ(service.answered(Operation::version), 0);
        ASSERT_TRUE(waitFor([&] { return started(); }, delayMs + 60000));
        // Answered (the look at start-up may have asked too).
        EXPECT_GE(service.answered(Operation::version), 1);
        parts->session().setStatus(platform::TunnelSession::connecting);
        parts->session().setStatus(platform::TunnelSession::connected);
        ASSERT_TRUE(waitFor([&] { return parts->model->phase() == PanelPhase::on; }));
        EXPECT_EQ(cards, 0) << "the installation was offered";
        EXPECT_EQ(prompts, 0) << "the password was asked";
        EXPECT_FALSE(phases.contains(PanelPhase::approving));
        EXPECT_FALSE(phases.contains(PanelPhase::failed));
        EXPECT_EQ(parts->model->trouble(), std::nullopt);
    }
}

// No socket at all: the service is not installed, and the card offers it
// as before.
TEST_F(SlowServiceTest, WithoutTheSocketTheCardOffersTheInstallation) {
    ASSERT_NO_FATAL_FAILURE(make());
    parts->model->connect();
    ASSERT_TRUE(waitFor([&] { return parts->model->phase() == PanelPhase::approving; }));
    EXPECT_EQ(cards, 1);
    EXPECT_EQ(prompts, 0) << "the password is asked only after the press";
}

}  // namespace
}  // namespace vesk::slowservice
