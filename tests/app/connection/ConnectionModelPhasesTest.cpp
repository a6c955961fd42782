// The connection's phase: what the user's actions, the tunnel's reports and
// the activation do to it, and what leaves it as it is.
#include "ConnectionModelFixture.h"

// What the user's actions and the tunnel's reports do to the phase: each
// story runs on a model with a stored setup and a ready tunnel service, and
// the phases it passes through are written down.
TEST(ConnectionModelPhases, WhatTheUsersActionsDo) {
    using K = Kind;
    // Each story is plain data plus one closure run against a rig of its own. ready and setup come
    // last and have defaults, so a story names them only when it differs.
    struct Story {
        const char* name;
        std::function<void(ModelRig&)> act;
        // The phase the rig begins in is left out and repeats in a row are merged: a connect
        // followed by status 2 gives a single starting.
        QList<Kind> phases;  // from the first change on
        bool ready = true;   // the tunnel service is installed and allowed
        bool setup = true;   // a setup is stored
    };
    const auto up = [](ModelRig& r) { r.bringUp(); };
    const std::vector<Story> stories = {
        {"connect, the service asks for approval, the user approves",
         [](ModelRig& r) {
             // The exit has to be in place before status 3 is reported. Status 3 alone does not
             // turn the phase on; the exit check has to find something, as the story without exits
             // shows.
             r.exits = {TunnelExit{u"de"_s, 42}};
             r.model->toggle();
             r.activation->askApproval();
             // The approval only brings the phase back to starting. Reaching on still takes the
             // tunnel's own reports below.
             r.activation->finish(0);
             r.session().setStatus(2);
             r.session().setStatus(3);
         },
         {K::starting, K::approving, K::starting, K::on},
         false},
        {"the user stops waiting for the approval",
         [](ModelRig& r) {
             r.model->toggle();
             r.activation->askApproval();
             // The same toggle that began the attempt withdraws it while approving, so the phase
             // goes to off and not to failed.
             r.model->toggle();
             r.activation->finish(0);  // too late: starts nothing
         },
         {K::starting, K::approving, K::off},
         false},
        {"connect, then disconnect",
         [&](ModelRig& r) {
             up(r);
             r.model->toggle();
             r.session().setStatus(1);
         },
         {K::starting, K::on, K::off}},
        {"the tunnel drops (sleep, network gone) and comes back on its own",
         [&](ModelRig& r) {
             up(r);
             r.session().setStatus(1);
             r.exits = {TunnelExit{u"fi"_s, 7}};
             // Nobody presses anything here: the tunnel's status 2 alone takes the phase from off
             // to starting.
             r.session().setStatus(2);
             r.session().setStatus(3);
         },
         {K::starting, K::on, K::off, K::starting, K::on}},
        {"the tunnel falls during the attempt; its later reports keep the failure",
         [](ModelRig& r) {
             r.model->connect();
             // Status 2 counts as progress. Without it the following status 1 would leave the
             // attempt at starting instead of failing it.
             r.session().setStatus(2);
             r.session().setStatus(1);
             r.session().setStatus(0);
             r.session().setStatus(1);
         },
         {K::starting, K::failed}},
        {"no exit seen: the attempt fails; the next press tries again",
         [](ModelRig& r) {
             r.model->connect();
             r.session().setStatus(2);
             r.session().setStatus(3);
             // exits stays empty in this story, so the connected tunnel stays at starting until
             // the exit check gives up. The status 1 that follows adds no phase.
             r.time->advance(8);
             r.session().setStatus(1);
             // From failed a toggle means another attempt, not switching off, hence the second
             // starting.
             r.model->toggle();
         },
         {K::starting, K::failed, K::starting}},
        {"a reconnect for a new setting passes through off",
         [&](ModelRig& r) {
             up(r);
             r.model->setGames(false);
             r.session().setStatus(1);
             r.exits = {TunnelExit{u"de"_s, 42}};
             // The model pauses between the stop and the new start. The step of 1.2 s covers that
             // pause, so the start is made before status 2 is reported.
             r.time->advance(1.2);
             r.session().setStatus(2);
             r.session().setStatus(3);
         },
         {K::starting, K::on, K::off, K::starting, K::on}},
        {"the user forgets the setup while on; a press then does nothing",
         [&](ModelRig& r) {
             up(r);
             r.model->forgetSetup();
             r.session().setStatus(1);
             // Both ways in are tried: if either one began an attempt, a starting would follow
             // noSetup in the list.
             r.model->toggle();
             r.model->connect();
         },
         {K::starting, K::on, K::off, K::noSetup}},
        {"a setup is added", [](ModelRig& r) { r.addSetup(); }, {K::off}, true, false},
    };
    // Pairs no story may show: nothing turns on but from starting, and
    // without a setup nothing starts.
    const QList<std::pair<Kind, Kind>> never = {
        {K::off, K::on},           {K::approving, K::on},      {K::noSetup, K::on},
        {K::noSetup, K::starting}, {K::noSetup, K::approving}, {K::noSetup, K::failed},
        {K::on, K::approving},     {K::failed, K::approving},
    };
    for (const Story& story : stories) {
        SCOPED_TRACE(story.name);
        ModelRig r;
        // This is a plain TEST, so the rig is set up and torn down by hand, once for each story.
        // No status, exit or clock time carries over to the next one.
        r.setUp();
        r.make();
        if (story.setup) r.addSetup();
        if (story.ready) r.makeReady();
        QList<Kind> seen;
        // The listener is attached after the preparation, so the move from noSetup to off made by
        // addSetup above is not recorded.
        QObject::connect(r.model.get(), &ConnectionModel::changed, [&] {
            const Kind now = r.model->phase();
            // The signal may come without a new phase. The first entry is compared with the phase
            // the story begins in, later ones with the last entry.
            if (seen.isEmpty() ? now != (story.setup ? K::off : K::noSetup) : seen.last() != now)
                seen.append(now);
        });
        story.act(r);
        EXPECT_EQ(seen, story.phases);
        Kind from = story.setup ? K::off : K::noSetup;
        // Walks neighbouring pairs, beginning with the initial phase: starting, on, off gives off
        // to starting, starting to on, on to off. It checks what was seen, so a forbidden step is
        // caught even if a story's own list expects it.
        for (const Kind to : seen) {
            EXPECT_FALSE(never.contains(std::pair{from, to})) << int(from) << " → " << int(to);
            from = to;
        }
        r.tearDown();
    }
}

// The phase stays where a late or stray event would move it wrongly.
TEST(ConnectionModelPhases, StrayEventsChangeNothing) {
    using E = ConnectionModel::PhaseEvent;
    // Each pair must yield an empty optional, meaning the phase stays. If failed accepted
    // tunnelDown, for instance, a late down report could wipe out the failure the user should see.
    const QList<std::pair<Kind, E>> refused = {
        {Kind::on, E::exitSeen},           {Kind::on, E::exitMissing},
        {Kind::failed, E::tunnelDown},     {Kind::on, E::tunnelRising},
        {Kind::on, E::attemptLost},        {Kind::failed, E::activating},
        {Kind::off, E::approvalWithdrawn}, {Kind::starting, E::approvalWithdrawn},
        {Kind::on, E::setupFound},         {Kind::off, E::setupFound},
        {Kind::on, E::awaitingApproval},   {Kind::failed, E::awaitingApproval},
        {Kind::on, E::setupReplaced},      {Kind::starting, E::setupReplaced},
        {Kind::off, E::setupReplaced},
    };
    // The transition rule is asked directly, without a model, so no chain of events has to be
    // built to reach each pair.
    for (const auto& [from, event] : refused)
        EXPECT_EQ(ConnectionPhase::after(from, event), std::nullopt)
            << int(from) << " " << int(event);
}

// Every tunnel status and install state, step by step through one attempt.
TEST_F(ConnectionModelTest, PhaseFollowsTheTunnelAndTheActivation) {
    // The service is deliberately not made ready, so the connect below has to pass through the
    // approval.
    make();
    addSetup();
    ASSERT_EQ(model->fullPhase(), Phase::off());
    EXPECT_EQ(model->word(), u"Включить"_s);

    struct Step {
        const char* name;
        std::function<void()> act;
        Phase phase;
    };
    exits = {TunnelExit{u"de"_s, 42}};
    // The steps build on each other and their order matters. fullPhase is compared here, not just
    // the kind, so on must also carry the exit found, and it keeps that exit through status 5
    // until status 1 arrives.
    const std::vector<Step> steps = {
        {"connect", [&] { model->connect(); }, Phase::starting()},
        {"approval asked", [&] { activation->askApproval(); }, Phase::approving()},
        {"approved", [&] { activation->finish(0); }, Phase::starting()},
        {"connecting", [&] { session().setStatus(2); }, Phase::starting()},
        {"reasserting", [&] { session().setStatus(4); }, Phase::starting()},
        {"connected, checked", [&] { session().setStatus(3); }, Phase::on({u"de"_s, 42})},
        {"disconnecting", [&] { session().setStatus(5); }, Phase::on({u"de"_s, 42})},
        {"off, no attempt", [&] { session().setStatus(1); }, Phase::off()},
    };
    for (const auto& step : steps) {
        step.act();
        EXPECT_EQ(model->fullPhase(), step.phase) << step.name;
    }
    // The detour through the approval must not start the tunnel twice.
    EXPECT_EQ(starts().size(), 1);
    EXPECT_EQ(anyExits, QList<bool>{false});  // the service's own setup
}

// The same status 1 is read by what came before it: ahead of any progress it is ignored, after
// status 2 it fails the attempt, and once failed it changes nothing, so the message stays.
TEST_F(ConnectionModelTest, OffAfterProgressFailsTheAttemptAndStaysFailed) {
    make();
    addSetup();
    makeReady();
    model->connect();
    session().setStatus(1);  // no progress yet: still starting
    EXPECT_EQ(model->fullPhase(), Phase::starting());
    session().setStatus(2);
    session().setStatus(1);
    EXPECT_EQ(model->fullPhase(), Phase::failed(u"Не подключилось"_s));
    int exitChanges = 0;
    model->onExitChanged = [&] { ++exitChanges; };
    session().setStatus(0);  // another off report, no attempt: stays failed
    session().setStatus(1);
    EXPECT_EQ(model->fullPhase(), Phase::failed(u"Не подключилось"_s));
}
