// The tunnel service of another build: its update offered over a running
// tunnel, a prompt cancelled or failing, and the press while approving.
#include "ConnectionModelFixture.h"

#include "vpn/ServiceActivation.h"

// A tunnel that runs over a service of another build stays up while the
// update is offered, and while its password is asked: once the new service
// is in place, the tunnel restarts once through it, asking nothing more on
// the way.
TEST_F(ConnectionModelTest,
       ATunnelOnAnotherBuildRunsUntilTheUpdateIsInPlaceThenRestartsOnceThroughIt) {
    make();
    addSetup();
    EXPECT_EQ(activation->checks, 1);  // the installed service is looked at on start-up
    makeReady();
    bringUp();
    const int submitted = int(activation->submitted.size());

    // Nothing is due: the press does nothing.
    model->approve();
    EXPECT_EQ(stops(), 0);

    activation->tellUpdateDue(true);
    EXPECT_TRUE(model->updateDue());
    // Finding it cuts nothing.
    EXPECT_EQ(model->fullPhase(), Phase::on(TunnelExit{u"de"_s, 42}));
    EXPECT_EQ(stops(), 0);

    exits = {TunnelExit{u"de"_s, 42}};
    model->approve();
    ASSERT_EQ(activation->submitted.size(), submitted + 1);
    // The service asks for the approval: the press is already given.
    activation->askApproval();
    EXPECT_EQ(activation->submitted.size(), submitted + 2);
    activation->showPrompt(true);
    // Nothing is stopped while the password is asked.
    EXPECT_EQ(stops(), 0);
    EXPECT_EQ(model->fullPhase(), Phase::on(TunnelExit{u"de"_s, 42}));
    // A second press meanwhile asks nothing more.
    model->approve();
    EXPECT_EQ(activation->submitted.size(), submitted + 2);
    activation->showPrompt(false);
    activation->tellUpdateDue(false);
    activation->finish(ScriptedExtensionActivation::completed);
    EXPECT_EQ(stops(), 1);
    session().setStatus(platform::TunnelSession::disconnected);
    time->advance(1.2);
    EXPECT_EQ(starts().size(), 2);
    session().setStatus(platform::TunnelSession::connecting);
    session().setStatus(platform::TunnelSession::connected);
    EXPECT_EQ(model->fullPhase(), Phase::on(TunnelExit{u"de"_s, 42}));
    EXPECT_FALSE(model->updateDue());
    EXPECT_EQ(stops(), 1);
}

// The update's password prompt answered with a cancel, or failing, leaves
// the tunnel up as it was, and the card offering the update again; the
// service's own sentence (what to run without systemd) stands under the
// status line.
TEST_F(ConnectionModelTest, ACancelledUpdatePromptLeavesTheTunnelAndTheCardAsTheyWere) {
    make();
    addSetup();
    makeReady();
    bringUp();
    activation->tellUpdateDue(true);
    const int submitted = int(activation->submitted.size());

    model->approve();
    activation->askApproval();
    ASSERT_EQ(activation->submitted.size(), submitted + 2);
    activation->fail(platform::TunnelError::extensionDomain(),
                     platform::TunnelError::requestCanceled);
    time->advance(5);
    EXPECT_EQ(stops(), 0);
    EXPECT_EQ(starts().size(), 1);
    EXPECT_EQ(model->fullPhase(), Phase::on(TunnelExit{u"de"_s, 42}));
    EXPECT_TRUE(model->updateDue());
    EXPECT_EQ(model->trouble(), std::nullopt);

    // Pressed again: asked again, and a failure in the service's words is
    // told, with the tunnel still up.
    model->approve();
    ASSERT_EQ(activation->submitted.size(), submitted + 3);
    activation->askApproval();
    ASSERT_EQ(activation->submitted.size(), submitted + 4);
    const QString words = u"Служба подключения обновлена, но systemd здесь не перезапускает её."_s;
    activation->fail(platform::ServiceActivation::serviceDomain(), 9, words);
    EXPECT_EQ(stops(), 0);
    EXPECT_EQ(model->fullPhase(), Phase::on(TunnelExit{u"de"_s, 42}));
    EXPECT_TRUE(model->updateDue());
    EXPECT_EQ(model->trouble(), std::optional<QString>(words));
}

// While a connect waits for the approval, the card's press is the
// activation's press.
TEST_F(ConnectionModelTest, ThePressWhileApprovingGoesToTheActivation) {
    make();
    addSetup();
    model->connect();
    activation->tellUpdateDue(true);
    activation->askApproval();
    ASSERT_EQ(model->fullPhase(), Phase::approving());
    EXPECT_TRUE(model->updateDue());
    ASSERT_EQ(activation->submitted.size(), 1);
    model->approve();
    EXPECT_EQ(activation->submitted.size(), 2);
    EXPECT_EQ(stops(), 0);
}
