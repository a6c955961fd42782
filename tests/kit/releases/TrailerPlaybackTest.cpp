/*
 * Runs TrailerPlayback as a pure state machine: each call takes an input and returns the commands
 * it wants carried out, so the tests need no web view, timer or clock. The usual path is show,
 * then the page's ready event, then a playing report, and the helper functions stop at different
 * points along it to give a test its starting state. The edge-case table compares the returned
 * commands in exact order and then looks at the state left behind. The later tests cover who
 * decides about sound, what an activation should lead to, and what counts towards equality. Time
 * enters only as an argument, measured from one fixed moment.
 */
#include "releases/TrailerPlayback.h"

#include "TestSupport.h"

#include <functional>

using namespace quelt;
using namespace Qt::StringLiterals;
namespace Page = quelt::YouTubePlayerPage;
using Command = TrailerPlayback::Command;
using Commands = TrailerPlayback::Commands;
using Phase = TrailerPlayback::Phase;

namespace {

// Both ids have the eleven plain characters a video id needs. A malformed one would be ignored by
// show, as the "bad" case below proves, and the helpers would then return an idle machine.
const QString first = u"dQw4w9WgXcQ"_s;
const QString second = u"9bZkp7q19f0"_s;
// The zero point for every time passed in. The sound test adds offsets to it, so results do not
// depend on when the tests run.
const QDateTime t0(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);

// Builds the expected load command through the page's own script builder, with the last argument
// fixed to true. loadScript returns an empty optional for a malformed id, so the dereference
// requires a valid one.
Command load(const QString& id, bool muted) {
    return Command::script(*Page::loadScript(id, muted, true));
}
// The full sequence for dropping the page. Commands are compared in order, so moving the two
// cancels or the tear-down changes the result of every case that uses this list.
const Commands teardown{Command::cancelReadyTimer(), Command::cancelPlayTimer(),
                        Command::tearDown()};

// A machine with the page loaded and ready, playing `first`.
TrailerPlayback playing(bool hosted = true) {
    TrailerPlayback m;
    m.show(first);
    m.receive(Page::Event::ready(), hosted, t0);
    // The second argument is the mute state the page reports along with the player state. True
    // agrees with the machine's default of sound off, so this report leaves the sound setting
    // alone.
    m.receive(Page::Event::state(Page::State::playing, true), hosted, t0);
    return m;
}

// Here the page has been requested but cannot run scripts yet: the id waits in pending and the
// ready timer is the one running.
TrailerPlayback loadingBeforeReady() {
    TrailerPlayback m;
    m.show(first);
    return m;
}

// The ready event has used up the pending id and swapped the ready timer for the play timer. The
// phase is still loading, because only a report from the player moves it on.
TrailerPlayback loadingAfterReady() {
    TrailerPlayback m = loadingBeforeReady();
    m.receive(Page::Event::ready(), true, t0);
    return m;
}

}  // namespace

TEST(TrailerPlayback, EdgeCases) {
    // One row of the table: start builds the machine, act makes the single call under test and
    // returns its commands, and after judges the final state. The start is a function rather than
    // a value, so the setup steps run anew for each row and their commands are thrown away.
    struct Case {
        const char* what;
        std::function<TrailerPlayback()> start;
        std::function<Commands(TrailerPlayback&)> act;
        Commands commands;
        std::function<bool(const TrailerPlayback&)> after;
    };
    // For rows where the command list is the whole point and the state needs no check.
    const auto any = [](const TrailerPlayback&) { return true; };
    // The hosted flag is the last argument of the timeout calls, the only one of processDied, and
    // the middle one of receive. When it is false the machine winds down instead of loading again
    // or giving up.
    const Case cases[] = {
        {"first show loads the page",
         [] { return TrailerPlayback(); },
         [](auto& m) { return m.show(first); },
         {Command::cancelPlayTimer(), Command::loadPage(), Command::armReadyTimer()},
         [](const auto& m) { return m.phase == Phase::loading() && m.pending && m.pageRequested; }},
        {"ready runs the pending load, muted while sound is off",
         loadingBeforeReady,
         [](auto& m) { return m.receive(Page::Event::ready(), true, t0); },
         {Command::cancelReadyTimer(), load(first, true), Command::armPlayTimer()},
         [](const auto& m) { return m.pageReady && !m.pending; }},
        {"a second show before ready replaces the pending id",
         loadingBeforeReady,
         [](auto& m) { return m.show(second); },
         {Command::cancelPlayTimer(), Command::armReadyTimer()},
         [](const auto& m) {
             // The page was already requested by the first show, so no second loadPage is
             // expected, only a fresh ready timer. The newer id overwrites the waiting one, and
             // first is never loaded.
             return m.pending == TrailerPlayback::Pending{second} && m.videoID == second;
         }},
        {"show on a ready page loads at once",
         [] {
             TrailerPlayback m = playing();
             // With sound on, the load that follows must be unmuted, hence load(second, false)
             // below. Without this step it would be muted, as in the ready case above.
             m.setSound(true, t0);
             return m;
         },
         [](auto& m) { return m.show(second); },
         {Command::cancelPlayTimer(), load(second, false), Command::armPlayTimer()},
         [](const auto& m) { return !m.isPlaying && m.phase == Phase::loading(); }},
        {"an invalid id changes nothing",
         [] { return TrailerPlayback(); },
         [](auto& m) { return m.show(u"bad"_s); },
         {},
         [](const auto& m) { return m == TrailerPlayback(); }},
        {"playing without a video only stops",
         [] { return TrailerPlayback(); },
         [](auto& m) {
             // Nothing was shown, so a player that starts by itself is told to stop and isPlaying
             // stays false.
             return m.receive(Page::Event::state(Page::State::playing, std::nullopt), true, t0);
         },
         {Command::script(Page::stopScript)},
         [](const auto& m) { return !m.isPlaying; }},
        {"playing while not hosted pauses",
         loadingAfterReady,
         [](auto& m) {
             // The play timer is cancelled twice in the expected list: once for the playing report
             // itself, then again as the first of the three commands that pause gives for a shown
             // trailer. isPlaying stays true, because pausing only asks the page and the page's
             // own paused report has yet to come.
             return m.receive(Page::Event::state(Page::State::playing, std::nullopt), false, t0);
         },
         {Command::cancelPlayTimer(), Command::cancelPlayTimer(), Command::cancelReadyTimer(),
          Command::script(Page::pauseScript)},
         [](const auto& m) { return m.isPlaying && m.phase == Phase::showing(); }},
        {"error 150 while loading is an embed block",
         loadingAfterReady,
         [](auto& m) { return m.receive(Page::Event::error(150), true, t0); },
         {Command::cancelPlayTimer()},
         [](const auto& m) { return m.phase == Phase::failed(Page::Failure::embedBlocked); }},
        {"error while idle does nothing",
         [] { return TrailerPlayback(); },
         [](auto& m) { return m.receive(Page::Event::error(2), true, t0); },
         {},
         [](const auto& m) { return m.phase == Phase::idle(); }},
        {"ready timeout after ready does nothing",
         loadingAfterReady,
         [](auto& m) { return m.readyTimedOut(true); },
         {},
         [](const auto& m) { return !m.isUnreachable; }},
        {"ready timeout before ready gives up", loadingBeforeReady,
         [](auto& m) { return m.readyTimedOut(true); }, teardown,
         [](const auto& m) {
             // Giving up also forgets that the page was requested, since the tear-down removes it.
             return m.isUnreachable && m.phase == Phase::idle() && !m.pageRequested;
         }},
        {"ready timeout while not hosted pauses",
         loadingBeforeReady,
         [](auto& m) { return m.readyTimedOut(false); },
         {Command::cancelPlayTimer(), Command::cancelReadyTimer()},
         [](const auto& m) { return !m.isUnreachable && m.phase == Phase::idle() && !m.pending; }},
        {"play timeout while loading gives up", loadingAfterReady,
         [](auto& m) { return m.playTimedOut(true); }, teardown,
         [](const auto& m) { return m.isUnreachable; }},
        {"play timeout while playing does nothing",
         [] { return playing(); },
         [](auto& m) { return m.playTimedOut(true); },
         {},
         any},
        {"unreachable refuses show",
         [] {
             // The timeout while hosted is what makes the machine unreachable. The show that
             // follows then returns no commands and leaves the phase idle.
             TrailerPlayback m = loadingBeforeReady();
             m.readyTimedOut(true);
             return m;
         },
         [](auto& m) { return m.show(first); },
         {},
         [](const auto& m) { return m.phase == Phase::idle(); }},
        {"restart clears unreachable and tears down",
         [] {
             // Restart must keep the sound setting while it clears the unreachable state, so the
             // sound has to be on beforehand. This is the difference from end, which turns it off.
             TrailerPlayback m;
             m.begin(true, true);
             return m;
         },
         [](auto& m) { return m.restart(); }, teardown,
         [](const auto& m) { return !m.isUnreachable && m.soundOn; }},
        {"end also silences",
         [] {
             // Sound is off by default, so it is switched on first. Otherwise the check that end
             // silences would pass without end doing anything.
             TrailerPlayback m = playing();
             m.setSound(true, t0);
             return m;
         },
         [](auto& m) { return m.end(); }, teardown,
         [](const auto& m) { return !m.soundOn && m.phase == Phase::idle() && !m.videoID; }},
        {"process death while loading reloads", loadingAfterReady,
         [](auto& m) { return m.processDied(true); },
         teardown +
             Commands{Command::cancelPlayTimer(), Command::loadPage(), Command::armReadyTimer()},
         [](const auto& m) {
             // The three tear-down commands are followed by the same three a first show gives, six
             // in all. The id survives, but pageReady is false again, so the load has to wait for
             // the new page's ready event.
             return m.phase == Phase::loading() && m.videoID == first && !m.pageReady;
         }},
        {"process death while not hosted only tears down", [] { return playing(); },
         [](auto& m) { return m.processDied(false); }, teardown,
         [](const auto& m) { return !m.videoID; }},
        {"api failure while playing is ignored",
         [] { return playing(); },
         [](auto& m) { return m.receive(Page::Event::apiFailed(), true, t0); },
         {},
         [](const auto& m) { return m.isPlaying; }},
        {"api failure otherwise gives up", loadingBeforeReady,
         [](auto& m) { return m.receive(Page::Event::apiFailed(), true, t0); }, teardown,
         [](const auto& m) { return m.isUnreachable; }},
        {"autoplay blocked shows without playing",
         loadingAfterReady,
         [](auto& m) { return m.receive(Page::Event::autoplayBlocked(), true, t0); },
         {Command::cancelPlayTimer()},
         [](const auto& m) { return m.phase == Phase::showing() && !m.isPlaying; }},
        {"ended stops the player",
         [] { return playing(); },
         [](auto& m) {
             // An empty mute value means the report says nothing about sound.
             return m.receive(Page::Event::state(Page::State::ended, std::nullopt), true, t0);
         },
         {Command::cancelPlayTimer(), Command::script(Page::stopScript)},
         [](const auto& m) { return m.phase == Phase::ended() && !m.isPlaying; }},
        {"pause while showing asks the page",
         [] { return playing(); },
         [](auto& m) { return m.pause(); },
         {Command::cancelPlayTimer(), Command::cancelReadyTimer(),
          Command::script(Page::pauseScript)},
         [](const auto& m) { return m.isPlaying && m.phase == Phase::showing(); }},
        {"pause while loading stops and forgets",
         loadingAfterReady,
         [](auto& m) { return m.pause(); },
         {Command::cancelPlayTimer(), Command::cancelReadyTimer(),
          Command::script(Page::stopScript)},
         [](const auto& m) { return m.phase == Phase::idle() && !m.videoID; }},
        {"resume plays a shown trailer",
         [] {
             // The paused report is what clears isPlaying while the trailer stays shown. Calling
             // pause here would not do, since it leaves isPlaying true until the page answers.
             TrailerPlayback m = playing();
             m.receive(Page::Event::state(Page::State::paused, std::nullopt), true, t0);
             return m;
         },
         [](auto& m) { return m.resume(); },
         {Command::script(Page::playScript)},
         any},
        {"unhosted with nothing going on does nothing",
         [] { return TrailerPlayback(); },
         [](auto& m) { return m.unhosted(); },
         {},
         any},
        {"paused report while loading shows",
         loadingAfterReady,
         [](auto& m) {
             // A paused player has something to show, so loading ends here even though nothing
             // plays. No command is expected, so the play timer is not cancelled at this point.
             return m.receive(Page::Event::state(Page::State::paused, std::nullopt), true, t0);
         },
         {},
         [](const auto& m) { return m.phase == Phase::showing(); }},
    };
    for (const Case& c : cases) {
        // The call under test must run before the state check, because after looks at the machine
        // that act has changed.
        TrailerPlayback machine = c.start();
        EXPECT_EQ(c.act(machine), c.commands) << c.what;
        EXPECT_TRUE(c.after(machine)) << c.what;
    }
}

// The user's own choice outranks the page's mute reports for two seconds, the limit included;
// later reports are believed.
TEST(TrailerPlayback, MuteReportsWaitTwoSecondsAfterTheUser) {
    struct Case {
        double after;
        bool report;
        bool soundOn;
    };
    // The user turns sound on at zero. A muted report at 1.5 s or at exactly 2.0 s is ignored, at
    // 2.5 s it switches sound off, and an unmuted report at 2.5 s leaves it on.
    for (const Case& c : {Case{1.5, true, true}, Case{2.0, true, true}, Case{2.5, true, false},
                          Case{2.5, false, true}}) {
        TrailerPlayback m = playing();
        m.setSound(true, t0);
        m.receive(Page::Event::muted(c.report), true, t0.addMSecs(qint64(c.after * 1000)));
        EXPECT_EQ(m.soundOn, c.soundOn) << c.after << " " << c.report;
    }
    TrailerPlayback fresh = playing();  // never set by the user: the page's word counts at once
    // Turns sound on without recording a moment of choice, so the waiting time does not apply.
    fresh.begin(true, false);
    // A state report carries the mute value too and follows the same rule as a muted event. At
    // zero seconds it already wins here.
    fresh.receive(Page::Event::state(Page::State::playing, true), true, t0);
    EXPECT_FALSE(fresh.soundOn);
}

// Asks which action fits the machine's state, the id and three flags. The flags are told apart by
// setting one at a time.
TEST(TrailerPlayback, Activation) {
    using A = TrailerPlayback::Activation;
    TrailerPlayback paused = playing();
    paused.receive(Page::Event::state(Page::State::paused, std::nullopt), true, t0);
    // The second flag alone resumes the paused trailer. The third alone does not, though it is
    // enough to show a different id two lines further on.
    EXPECT_EQ(paused.activation(first, false, true, false), A::resume);
    EXPECT_EQ(paused.activation(first, false, false, true), A::none);
    EXPECT_EQ(paused.activation(second, false, false, true), A::show);
    // Even with every flag set, a trailer that is already playing or loading is not started over.
    EXPECT_EQ(playing().activation(first, true, true, true), A::none);
    EXPECT_EQ(loadingBeforeReady().activation(first, true, true, true), A::none);

    TrailerPlayback ended = playing();
    ended.receive(Page::Event::state(Page::State::ended, std::nullopt), true, t0);
    EXPECT_EQ(ended.activation(first, false, false, true), A::none);
    // After the end, the first flag alone starts the same trailer again, as a new show rather than
    // a resume. The third flag does not.
    EXPECT_EQ(ended.activation(first, true, false, false), A::show);
    EXPECT_EQ(TrailerPlayback().activation(first, false, false, false), A::none);
}

TEST(TrailerPlayback, EqualityCountsWhenTheSoundWasSet) {
    TrailerPlayback a;
    TrailerPlayback b;
    EXPECT_EQ(a, b);
    // Sound was off already, so soundOn does not change. Only the recorded time of the choice
    // makes the two machines differ, until b gets the same one.
    a.setSound(false, t0);
    EXPECT_NE(a, b);
    b.setSound(false, t0);
    EXPECT_EQ(a, b);

    TrailerPlayback failed;
    // A failure can be set directly, without a show before it. The phase carries the reason, so
    // two failed phases with different reasons are unequal.
    failed.fail(first, Page::Failure::unavailable);
    EXPECT_EQ(failed.phase, Phase::failed(Page::Failure::unavailable));
    EXPECT_NE(failed.phase, Phase::failed(Page::Failure::embedBlocked));
    // A malformed id is refused here as it is in show, so the earlier id stays.
    failed.fail(u"bad"_s, Page::Failure::embedBlocked);
    EXPECT_EQ(failed.videoID, first);
}
