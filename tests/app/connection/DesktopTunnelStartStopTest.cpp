// The start and stop road of the tunnel wrapper: the configuration made
// or reused, restarts, and which stop gives the network back.
#include "DesktopTunnelRig.h"

// With nothing saved, a start has to make the configuration, fill it, save it, load it back and
// then start it. The journal keeps the order of the calls and the stored settings keep the
// outcome.
TEST(DesktopTunnel, FirstStartMakesTheConfigurationFromTheTable) {
    Rig rig;
    rig.makeReady();
    rig.prepare();
    ASSERT_TRUE(rig.start("{\"log\":{}}", QStringLiteral("de-1"), true, true).has_value());
    // The journal is not cleared after prepare() here, so "loadAll" is the search prepare() made.
    // The start looks no second time and goes straight to "makeNew".
    EXPECT_EQ(
        rig.preferences->journal(),
        (QStringList{"loadAll", "makeNew", "save onDemand=1 rules=1", "loadBack onDemand=1 rules=1",
                     "start config={\"log\":{}} pinned=de-1 games=1"}));
    ASSERT_EQ(rig.preferences->saved().size(), 1);
    // Built field by field instead of taken from ownSettings(), and compared as a whole, so a
    // field the start sets differently fails the test even if nobody thought to check it.
    TunnelSettings expected;
    expected.tunnelProvider = true;
    expected.providerBundleIdentifier = "app.quelt.mac.tunnel";
    expected.serverAddress = "Vesk";
    expected.disconnectOnSleep = false;
    expected.localizedDescription = "Vesk";
    expected.enabled = true;
    expected.onDemandEnabled = true;
    expected.onDemandRules = {TunnelSettings::OnDemandRule::connect};
    EXPECT_EQ(rig.preferences->saved().first()->stored(), expected);
    const auto& options = rig.preferences->saved().first()->scripted().lastStartOptions();
    // The options travel as text: the games flag true becomes "1". The restart tests further down
    // show the other side, where false becomes "0" and a missing pin an empty string.
    EXPECT_EQ(options, (quelt::TunnelWire::StartOptions{"{\"log\":{}}", "de-1", "1"}));
}

// A saved configuration is adopted and rewritten in place: the start puts back the fields that
// drifted, and makes no second configuration beside it.
TEST(DesktopTunnel, StartReusesAndRebuildsTheSavedConfiguration) {
    Rig rig;
    rig.makeReady();
    // ownSettings() keeps the provider fields by which prepare() recognises its own configuration.
    // What is changed below touches none of them, so this one is still found.
    TunnelSettings odd = ScriptedTunnelPreferences::ownSettings();
    odd.disconnectOnSleep = true;
    odd.localizedDescription = "Old";
    odd.serverAddress = "old.example";
    odd.enabled = false;
    auto saved = rig.preferences->addSaved(odd, TunnelSession::disconnected);
    rig.prepare();
    // Drops what prepare() wrote, so that the comparison below holds the start's own calls alone.
    rig.preferences->journal().clear();
    ASSERT_TRUE(rig.start("{}", std::nullopt, false, false).has_value());
    EXPECT_EQ(rig.preferences->journal(),
              (QStringList{"save onDemand=0 rules=0", "loadBack onDemand=0 rules=0",
                           "start config={} pinned= games=0"}));
    EXPECT_EQ(saved->stored()->localizedDescription, "Vesk");
    EXPECT_EQ(saved->stored()->serverAddress, "Vesk");
    EXPECT_FALSE(saved->stored()->disconnectOnSleep);
    EXPECT_TRUE(saved->stored()->enabled);
    EXPECT_EQ(rig.preferences->made().size(), 0);
}

// Reasserting is shown to the user as connecting, yet for a start it counts as a running session:
// it must be stopped, and seen stopped, before the new configuration goes in.
TEST(DesktopTunnel, RestartWhileReasserting) {
    Rig rig;
    rig.makeReady();
    auto saved = rig.preferences->addSaved(TunnelSession::reasserting);
    // Raw statuses handed out one per read once the stop was asked for: 5 is disconnecting, 1 is
    // disconnected.
    saved->scripted().scriptAfterStop({5, 5, 1});
    rig.prepare();
    rig.preferences->journal().clear();
    // Called on the controller itself, not through rig.start(), so that drain() can count the
    // sleeps while the task is still waiting.
    auto task = rig.tunnel.start("{}", std::nullopt, false, false);
    EXPECT_EQ(rig.drain(), 2);  // two reads found it stopping, the third stopped
    ASSERT_TRUE(rig.finish(std::move(task)).has_value());
    // Stopped for the restart, so the service's lock stands until the start.
    EXPECT_EQ(rig.preferences->journal(),
              (QStringList{"save onDemand=0 rules=0", "loadBack onDemand=0 rules=0",
                           "stop for a restart", "start config={} pinned= games=0"}));
}

TEST(DesktopTunnel, RestartWithKeepOnWhileConnected) {
    Rig rig;
    rig.makeReady();
    auto saved = rig.preferences->addSaved(TunnelSession::connected);
    // One read finds the session stopping and costs one sleep of 0.1 s, the next finds it stopped.
    // The virtual clock therefore moves by exactly 0.1.
    saved->scripted().scriptAfterStop({5, 1});
    rig.prepare();
    rig.preferences->journal().clear();
    const double t0 = rig.time->monotonic();
    ASSERT_TRUE(rig.start("{}", QStringLiteral("fi-1"), true, true).has_value());
    EXPECT_NEAR(rig.time->monotonic() - t0, 0.1, 1e-9);
    // The keep-on rule is never switched off for the restart: that save
    // would give back the network the restart's stop holds.
    EXPECT_EQ(rig.preferences->journal(),
              (QStringList{"save onDemand=1 rules=1", "loadBack onDemand=1 rules=1",
                           "stop for a restart", "start config={} pinned=fi-1 games=1"}));
    EXPECT_TRUE(saved->stored()->onDemandEnabled);
}

// The wait for a stop is bounded. A session that never reports itself stopped delays the start but
// does not make it fail.
TEST(DesktopTunnel, ASessionStuckStoppingGetsEightySleepsThenTheStart) {
    Rig rig;
    rig.makeReady();
    auto saved = rig.preferences->addSaved(TunnelSession::connected);
    // The last scripted status stays in force for later reads, so this single 5 keeps the session
    // stopping for good.
    saved->scripted().scriptAfterStop({5});
    rig.prepare();
    const int readsBefore = saved->scripted().statusReads();
    const double t0 = rig.time->monotonic();
    auto task = rig.tunnel.start("{}", std::nullopt, false, false);
    // The task is suspended in its first sleep here: the stop has been asked for, and the start
    // has to wait for it.
    EXPECT_EQ(saved->scripted().starts(), 0);
    EXPECT_EQ(rig.drain(), 80);
    // 80 sleeps of 0.1 s make 8.0 s, all on the virtual clock, so the test itself takes no such
    // time.
    EXPECT_NEAR(rig.time->monotonic() - t0, 8.0, 1e-9);
    ASSERT_TRUE(rig.finish(std::move(task)).has_value());
    // One read decides on the restart, 80 wait for the stop, one follows the start.
    EXPECT_EQ(saved->scripted().statusReads() - readsBefore, 1 + 80 + 1);
    EXPECT_EQ(saved->scripted().starts(), 1);
    const auto& options = saved->scripted().lastStartOptions();
    EXPECT_EQ(options, (quelt::TunnelWire::StartOptions{"{}", QString(""), "0"}));
}

// A session already on its way down needs no stop from the controller, and the start does not wait
// for it to finish either.
TEST(DesktopTunnel, StartWhileDisconnectingDoesNotWait) {
    Rig rig;
    rig.makeReady();
    auto saved = rig.preferences->addSaved(TunnelSession::disconnecting);
    rig.prepare();
    rig.preferences->journal().clear();
    auto task = rig.tunnel.start("{}", std::nullopt, false, false);
    // Ready before any sleep was let through; the drain of 0 below confirms that none was even
    // queued.
    EXPECT_TRUE(task.isReady());
    EXPECT_EQ(rig.drain(), 0);
    ASSERT_TRUE(rig.finish(std::move(task)).has_value());
    EXPECT_EQ(saved->scripted().stops(), 0);
}

// Breaks the start at each step in turn: save, load back, the start call, the missing session.
// Besides the error, it checks whether the controller took the new configuration as its own, which
// happens between the load back and the start call.
TEST(DesktopTunnel, StartFailures) {
    const TunnelError readWrite{TunnelError::vpnDomain(), 5, "config"};
    const TunnelError refused{TunnelError::vpnDomain(), 1, "refused"};
    struct Case {
        const char* name;
        // Applied to the configuration at the moment the start makes it, since before that there
        // is no object to prepare.
        std::function<void(ScriptedTunnelConfiguration&)> script;
        std::optional<TunnelError> error;  // nothing: notInstalled
        bool kept;                         // the configuration became the controller's
    };
    const std::vector<Case> cases = {
        {"save", [&](auto& c) { c.saveError = readWrite; }, readWrite, false},
        {"load back", [&](auto& c) { c.loadError = readWrite; }, readWrite, false},
        {"start refused", [&](auto& c) { c.scripted().startError = refused; }, refused, true},
        {"no tunnel session", [](auto& c) { c.hasSession = false; }, std::nullopt, true},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.makeReady();
        rig.prepare();  // nothing saved: the start makes the configuration
        // Must be set before the start, because the hook runs inside it when the configuration is
        // made.
        rig.preferences->onMakeNew = c.script;
        const auto result = rig.start("{}", std::nullopt, false, false);
        ASSERT_FALSE(result.has_value()) << c.name;
        if (c.error) {
            // The error is a variant: a system error is passed on unchanged, while a configuration
            // without a session is reported as not installed.
            ASSERT_TRUE(std::holds_alternative<TunnelError>(result.error())) << c.name;
            EXPECT_EQ(std::get<TunnelError>(result.error()), *c.error) << c.name;
        } else {
            EXPECT_TRUE(isNotInstalled(result)) << c.name;
        }
        auto made = rig.preferences->made().first();
        // The last case took the session away. It is given back so that all four cases can be
        // asked the same question: does the controller follow this configuration's status?
        made->hasSession = true;
        made->scripted().setStatus(TunnelSession::connected);
        // A kept configuration is followed; one that was not is not.
        EXPECT_EQ(rig.tunnel.status(), c.kept ? Status::connected : Status::off) << c.name;
    }
}

// The save comes before the stop on purpose: if the new settings cannot be stored, the start ends
// with that error and the user keeps the tunnel that was running.
TEST(DesktopTunnel, ASaveFailureBeforeARestartLeavesTheTunnelRunning) {
    const TunnelError readWrite{TunnelError::vpnDomain(), 5, "config"};
    Rig rig;
    rig.makeReady();
    auto saved = rig.preferences->addSaved(TunnelSession::connected);
    // Had a stop been sent, it would be over at the first read and the start would follow, so both
    // counters below would show it.
    saved->scripted().scriptAfterStop({1});
    rig.prepare();
    saved->saveScript = {readWrite};
    const auto result = rig.start("{}", std::nullopt, false, true);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(std::get<TunnelError>(result.error()), readWrite);
    EXPECT_EQ(saved->scripted().stops(), 0);
    EXPECT_EQ(saved->scripted().starts(), 0);
}

// Which stop the controller sends: only the user's gives the network back;
// a restart's (the model's reconnect, a start over a running tunnel) keeps
// the service's lock standing and leaves the keep-on rule as saved.
TEST(DesktopTunnel, OnlyTheUsersStopGivesTheNetworkBack) {
    struct Case {
        const char* what;
        bool keepOn;
        // Returns void because ASSERT_ macros need that. A failed ASSERT inside leaves the lambda
        // alone, and the journal is still compared afterwards.
        std::function<void(Rig&)> act;
        QStringList journal;
    };
    // The user's stop with keep-on set saves the rule switched off first, as a standing connect
    // rule would let the system bring the tunnel up again. Without keep-on there is nothing to
    // switch off, so no save. The restarts save no such change in either case.
    const std::vector<Case> cases = {
        {"the user's stop, kept on",
         true,
         [](Rig& r) { r.tunnel.stop(); },
         {"save onDemand=0 rules=0", "stop"}},
        {"the user's stop", false, [](Rig& r) { r.tunnel.stop(); }, {"stop"}},
        {"a reconnect's stop, kept on",
         true,
         [](Rig& r) { r.tunnel.stopForRestart(); },
         {"stop for a restart"}},
        {"a reconnect's stop",
         false,
         [](Rig& r) { r.tunnel.stopForRestart(); },
         {"stop for a restart"}},
        {"a start over the running tunnel, kept on",
         true,
         [](Rig& r) { ASSERT_TRUE(r.start("{}", std::nullopt, false, true).has_value()); },
         {"save onDemand=1 rules=1", "loadBack onDemand=1 rules=1", "stop for a restart",
          "start config={} pinned= games=0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.makeReady();
        TunnelSettings s = ScriptedTunnelPreferences::ownSettings();
        DesktopTunnel::applyKeepOn(c.keepOn, s);
        auto saved = rig.preferences->addSaved(s, TunnelSession::connected);
        // The session reads as stopped at once, so the start over a running tunnel goes on without
        // a sleep.
        saved->scripted().scriptAfterStop({TunnelSession::disconnected});
        rig.prepare();
        rig.preferences->journal().clear();
        c.act(rig);
        // Lets work that a stop may have left queued run out, so that an entry too many would be
        // seen as well as a missing one.
        quelt::test::settle();
        EXPECT_EQ(rig.preferences->journal(), c.journal);
    }
}

// Fixes the order within the user's stop, save and then stop, and that a failing save does not
// hold the stop back.
TEST(DesktopTunnel, StopSavesTheSwitchedOffRuleFirst) {
    {
        Rig rig;
        rig.tunnel.stop();  // no configuration: nothing at all
        EXPECT_EQ(rig.preferences->journal(), QStringList{});
    }
    struct Case {
        bool onDemand;
        QStringList journal;
    };
    const std::vector<Case> cases = {
        {true, {"save onDemand=0 rules=0", "stop"}},
        {false, {"stop"}},
    };
    for (const auto& c : cases) {
        Rig rig;
        TunnelSettings s = ScriptedTunnelPreferences::ownSettings();
        DesktopTunnel::applyKeepOn(c.onDemand, s);
        auto saved = rig.preferences->addSaved(s, TunnelSession::connected);
        // The session keeps stopping after the request. Reading disconnecting below, and not
        // connected, shows that the controller looked again after it had asked.
        saved->scripted().scriptAfterStop({TunnelSession::disconnecting});
        saved->saveError = TunnelError{TunnelError::vpnDomain(), 5, "x"};  // ignored
        rig.prepare();
        rig.preferences->journal().clear();
        rig.tunnel.stop();
        EXPECT_EQ(rig.preferences->journal(), c.journal) << c.onDemand;
        // The status is read after the stop request.
        EXPECT_EQ(rig.tunnel.status(), Status::disconnecting) << c.onDemand;
    }
}

// Asking for keep-on stores a connect rule just for a tunnel that is up or coming up. While it is
// off the rule is saved switched off, since a connect rule could make the system start a tunnel
// the user had left off.
TEST(DesktopTunnel, SetKeepOnSavesAConnectRuleOnlyWhileNotOff) {
    {
        Rig rig;
        quelt::test::run(rig.tunnel.setKeepOn(true));
        EXPECT_EQ(rig.preferences->journal(), QStringList{});
    }
    struct Case {
        int status;
        bool on;
        // One text serves for both entries: what is loaded back must equal what was saved.
        QString snapshot;
    };
    // The first case is the telling one: keep-on is asked for, the session is disconnected, and
    // the save still happens, but with onDemand=0 and no rules.
    const std::vector<Case> cases = {
        {TunnelSession::disconnected, true, "onDemand=0 rules=0"},
        {TunnelSession::connected, true, "onDemand=1 rules=1"},
        {TunnelSession::connecting, true, "onDemand=1 rules=1"},
        {TunnelSession::connected, false, "onDemand=0 rules=0"},
    };
    for (const auto& c : cases) {
        Rig rig;
        auto saved = rig.preferences->addSaved(c.status);
        saved->loadError = TunnelError{TunnelError::vpnDomain(), 5, "x"};  // ignored
        rig.prepare();
        rig.preferences->journal().clear();
        quelt::test::run(rig.tunnel.setKeepOn(c.on));
        EXPECT_EQ(rig.preferences->journal(),
                  (QStringList{"save " + c.snapshot, "loadBack " + c.snapshot}))
            << c.status << c.on;
    }
}

// The question goes to the tunnel's session as a message, and is sent when the status is connected
// but not while it is still connecting.
TEST(DesktopTunnel, ObservatoryAsksOnlyAConnectedTunnel) {
    const QByteArray answer = R"({"observatory":{"de-1":{"alive":true,"ms":41.7}}})";
    {
        Rig rig;
        auto saved = rig.preferences->addSaved(TunnelSession::connecting);
        // An answer lies ready, so the empty result comes from the status check and not from a
        // session with nothing to say.
        saved->scripted().answers.insert(CoreObservation::request(), answer);
        rig.prepare();
        rig.preferences->journal().clear();
        EXPECT_EQ(quelt::test::run(rig.tunnel.observatory()), std::nullopt);
        EXPECT_EQ(rig.preferences->journal(), QStringList{});
    }
    {
        Rig rig;
        auto saved = rig.preferences->addSaved(TunnelSession::connected);
        saved->scripted().answers.insert(CoreObservation::request(), answer);
        rig.prepare();
        rig.preferences->journal().clear();
        const auto seen = quelt::test::run(rig.tunnel.observatory());
        ASSERT_TRUE(seen.has_value());
        // The answer holds 41.7; the fraction is dropped, not rounded, which would give 42.
        EXPECT_EQ(seen->entrances.value("de-1").ms, 41);
        EXPECT_EQ(rig.preferences->journal(), QStringList{R"(message {"ask":"observatory"})"});
        // The 21 bytes are exactly the text in the journal above, with no line end or terminator
        // after it.
        EXPECT_EQ(CoreObservation::request().size(), 21);
        // A refused message gives nothing.
        saved->scripted().answers.clear();
        EXPECT_EQ(quelt::test::run(rig.tunnel.observatory()), std::nullopt);
        // So does a configuration without a tunnel session.
        saved->hasSession = false;
        EXPECT_EQ(quelt::test::run(rig.tunnel.observatory()), std::nullopt);
    }
}
