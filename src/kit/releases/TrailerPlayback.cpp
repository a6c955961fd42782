/*
 * Turns requests, page events and timeouts into new state and an ordered list of commands. A show
 * on a ready page loads the video at once; otherwise the id waits in `pending` until the Ready
 * event. Page reports then move the phase on from loading. The ready watchdog covers the wait for
 * the page, the play watchdog the wait for the video. Wherever the page is torn down, reset() runs
 * too, so the page flags agree with what the host still holds.
 */
#include "releases/TrailerPlayback.h"

#include "releases/YouTubeID.h"

using namespace Qt::StringLiterals;

namespace quelt {

using Kind = TrailerPlayback::Phase::Kind;
using Page = YouTubePlayerPage::State;

QDateTime TrailerPlayback::distantPast() {
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

bool TrailerPlayback::isActive() const {
    return isPlaying || phase.kind() == Kind::loading;
}

// Leaves isUnreachable and the sound fields alone; callers that want those changed do it
// themselves.
void TrailerPlayback::reset() {
    phase = Phase::idle();
    videoID.reset();
    isPlaying = false;
    pending.reset();
    pageRequested = false;
    pageReady = false;
}

TrailerPlayback::Commands TrailerPlayback::teardownList() {
    return {Command::cancelReadyTimer(), Command::cancelPlayTimer(), Command::tearDown()};
}

void TrailerPlayback::begin(bool withSound, bool unreachable) {
    soundOn = withSound;
    // Gives the starting sound no grace period, so the first mute report that disagrees with it
    // counts.
    soundSetAt_ = distantPast();
    isUnreachable = unreachable;
}

TrailerPlayback::Commands TrailerPlayback::end() {
    reset();
    isUnreachable = false;
    soundOn = false;
    return teardownList();
}

TrailerPlayback::Activation TrailerPlayback::activation(const QString& id, bool asked, bool resume,
                                                        bool autoplay) const {
    // With another video or none in place, there is nothing to resume, so whatever kind of request
    // it is becomes a fresh show.
    if (!videoID || *videoID != id || phase.kind() == Kind::idle)
        return asked || resume || autoplay ? Activation::show : Activation::none;
    switch (phase.kind()) {
        case Kind::loading:
            return Activation::none;
        case Kind::showing:
            return (asked || resume) && !isPlaying ? Activation::resume : Activation::none;
        // Only an explicit request brings back a failed or ended video; autoplay would otherwise
        // repeat it.
        case Kind::failed:
        case Kind::ended:
            return asked ? Activation::show : Activation::none;
        case Kind::idle:
            break;
    }
    return Activation::none;
}

TrailerPlayback::Commands TrailerPlayback::show(const QString& id) {
    // Refused before any state changes, so a video already in place carries on undisturbed.
    if (!YouTubeID::isValid(id) || isUnreachable) return {};
    videoID = id;
    isPlaying = false;
    phase = Phase::loading();
    Commands commands{Command::cancelPlayTimer()};
    if (pageReady) {
        commands << Command::script(*YouTubePlayerPage::loadScript(id, !soundOn, true))
                 << Command::armPlayTimer();
        return commands;
    }
    // The latest request wins: showing A and then B before the page is ready loads only B. The
    // page itself is requested once, while the ready watchdog starts again each time.
    pending = Pending{id};
    if (!pageRequested) {
        pageRequested = true;
        commands << Command::loadPage();
    }
    commands << Command::armReadyTimer();
    return commands;
}

void TrailerPlayback::fail(const QString& id, YouTubePlayerPage::Failure failure) {
    if (!YouTubeID::isValid(id)) return;
    videoID = id;
    isPlaying = false;
    phase = Phase::failed(failure);
}

TrailerPlayback::Commands TrailerPlayback::resume() {
    // Sends the script only; isPlaying changes when the page reports that it plays.
    if (pageReady && videoID && !isUnreachable && phase.kind() == Kind::showing)
        return {Command::script(YouTubePlayerPage::playScript)};
    return {};
}

TrailerPlayback::Commands TrailerPlayback::pause() {
    Commands commands{Command::cancelPlayTimer(), Command::cancelReadyTimer()};
    // Without this, a Ready event arriving after the pause would still start the waiting video.
    pending.reset();
    if (phase.kind() == Kind::showing) {
        // The phase and isPlaying follow the page's own report.
        if (pageReady) commands << Command::script(YouTubePlayerPage::pauseScript);
    } else if (phase.kind() == Kind::loading) {
        if (pageReady) commands << Command::script(YouTubePlayerPage::stopScript);
        // A video still loading is given up entirely, so a later request for the same id counts as
        // a new show.
        phase = Phase::idle();
        videoID.reset();
        isPlaying = false;
    }
    return commands;
}

TrailerPlayback::Commands TrailerPlayback::setSound(bool on, const QDateTime& now) {
    soundOn = on;
    soundSetAt_ = now;
    // Before the page is ready the wish is only stored; the load script takes it from soundOn
    // later.
    if (!pageReady) return {};
    return {Command::script(on ? YouTubePlayerPage::unmuteScript : YouTubePlayerPage::muteScript)};
}

TrailerPlayback::Commands TrailerPlayback::restart() {
    // Allows show() again. Unlike end(), this keeps the wanted sound.
    isUnreachable = false;
    reset();
    return teardownList();
}

TrailerPlayback::Commands TrailerPlayback::unhosted() {
    if (isPlaying || phase.kind() == Kind::loading || pending) return pause();
    return {};
}

TrailerPlayback::Commands TrailerPlayback::readyTimedOut(bool hosted) {
    // A late expiry has no effect once the page is ready or nothing waits for it.
    if (pageReady || !pending) return {};
    if (!hosted) return pause();
    if (isPlaying) return {};
    reset();
    isUnreachable = true;
    return teardownList();
}

TrailerPlayback::Commands TrailerPlayback::playTimedOut(bool hosted) {
    // A paused or cued report, or blocked autoplay, has already moved the phase to showing, so
    // only a video that never got that far is given up.
    if (phase.kind() != Kind::loading || isPlaying) return {};
    if (!hosted) return pause();
    reset();
    isUnreachable = true;
    return teardownList();
}

TrailerPlayback::Commands TrailerPlayback::processDied(bool hosted) {
    // Both values are taken before reset() clears them. The reset also makes show() request a new
    // page, and its commands follow the teardown so that the new page is not discarded. A video
    // that was paused is not reloaded.
    const bool wasActive = isActive();
    const std::optional<QString> id = videoID;
    reset();
    Commands commands = teardownList();
    if (wasActive && hosted && id) commands << show(*id);
    return commands;
}

// The flags are opposites, so equal values mean disagreement. With sound switched on at 0 ms, a
// muted report at 1500 ms is ignored, and one at 2500 ms sets soundOn to false.
void TrailerPlayback::muteReport(bool muted, const QDateTime& now) {
    // The page disagrees with the wanted sound; after 2 s the page's word
    // counts (the user muted inside the player).
    if (muted == soundOn && soundSetAt_.msecsTo(now) > 2000) soundOn = !muted;
}

TrailerPlayback::Commands TrailerPlayback::receive(const YouTubePlayerPage::Event& event,
                                                   bool hosted, const QDateTime& now) {
    using Event = YouTubePlayerPage::Event;
    const Event::Value& value = event.value();
    if (const auto* change = std::get_if<Event::StateChange>(&value)) {
        if (change->muted) muteReport(*change->muted, now);
        return receiveState(change->state, hosted);
    }
    if (const auto* muted = std::get_if<Event::Muted>(&value)) {
        muteReport(muted->muted, now);
        return {};
    }
    if (const auto* error = std::get_if<Event::Error>(&value)) {
        // An error outside loading and showing is ignored, so an earlier failure keeps its reason.
        if (!videoID || (phase.kind() != Kind::loading && phase.kind() != Kind::showing)) return {};
        isPlaying = false;
        phase = Phase::failed(YouTubePlayerPage::failureFromCode(error->code));
        return {Command::cancelPlayTimer()};
    }
    if (std::holds_alternative<Event::ApiFailed>(value)) {
        // A playing video outweighs a report that the API failed.
        if (isPlaying) return {};
        reset();
        isUnreachable = true;
        return teardownList();
    }
    if (std::holds_alternative<Event::Ready>(value)) {
        pageReady = true;
        Commands commands{Command::cancelReadyTimer()};
        if (pending) {
            // Copied first, because resetting `pending` destroys the id it holds.
            const QString id = pending->id;
            pending.reset();
            commands << Command::script(*YouTubePlayerPage::loadScript(id, !soundOn, true))
                     << Command::armPlayTimer();
        }
        return commands;
    }
    if (std::holds_alternative<Event::AutoplayBlocked>(value)) {
        if (phase.kind() != Kind::loading) return {};
        // Blocked autoplay is no failure: from here an explicit request leads to a resume.
        phase = Phase::showing();  // shown without playing
        return {Command::cancelPlayTimer()};
    }
    return {};
}

TrailerPlayback::Commands TrailerPlayback::receiveState(Page state, bool hosted) {
    const bool current = phase.kind() == Kind::loading || phase.kind() == Kind::showing;
    switch (state) {
        case Page::unstarted:
        case Page::buffering:
            return {};
        case Page::ended:
            if (!current) return {};
            isPlaying = false;
            phase = Phase::ended();
            return {Command::cancelPlayTimer(), Command::script(YouTubePlayerPage::stopScript)};
        case Page::playing: {
            // The page started something already given up, for instance after a pause during
            // loading, so it is told to stop.
            if (!videoID || !current) return {Command::script(YouTubePlayerPage::stopScript)};
            isPlaying = true;
            phase = Phase::showing();
            Commands commands{Command::cancelPlayTimer()};
            // The phase must already be showing here: pause() then only pauses the video, whereas
            // in the loading phase it would drop it.
            if (!hosted) commands << pause();
            return commands;
        }
        case Page::paused:
            isPlaying = false;
            // A pause report shows that the video has loaded, so the phase leaves loading and a
            // late play watchdog finds nothing to do.
            if (phase.kind() == Kind::loading) phase = Phase::showing();
            return {};
        case Page::cued:
            if (phase.kind() == Kind::loading) phase = Phase::showing();
            return {};
    }
    return {};
}

}  // namespace quelt
