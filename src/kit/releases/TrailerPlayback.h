// The embedded trailer player as a pure state machine. The host keeps one
// value, calls an operation for every user action, page message, watchdog
// expiry and web-content failure, and carries out the commands it gets back
// in order. The machine does no input or output, reads no clock (the time is
// passed in) and arms no timer itself.
//
// `hosted` tells whether the player's view is in place: a video that starts
// playing, or a watchdog that fires, while it is not is paused rather than
// given up.
#pragma once

#include "releases/YouTubePlayerPage.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace quelt {

class TrailerPlayback {
public:
    class Phase {
    public:
        enum class Kind { failed, idle, loading, showing, ended };
        static Phase failed(YouTubePlayerPage::Failure failure) {
            return Phase(Kind::failed, failure);
        }
        static Phase idle() { return Phase(Kind::idle); }
        static Phase loading() { return Phase(Kind::loading); }
        static Phase showing() { return Phase(Kind::showing); }
        static Phase ended() { return Phase(Kind::ended); }

        Kind kind() const { return kind_; }
        // Only for a failed phase.
        std::optional<YouTubePlayerPage::Failure> failure() const { return failure_; }
        bool operator==(const Phase&) const = default;

    private:
        explicit Phase(Kind kind, std::optional<YouTubePlayerPage::Failure> failure = std::nullopt)
            : kind_(kind), failure_(failure) {}
        Kind kind_;
        std::optional<YouTubePlayerPage::Failure> failure_;
    };

    // What the host must do.
    class Command {
    public:
        enum class Kind {
            script,         // evaluate text() in the page
            loadPage,       // load the player page into the web view
            armReadyTimer,  // start or restart the ready watchdog: readyTimedOut()
            cancelReadyTimer,
            armPlayTimer,  // start or restart the play watchdog: playTimedOut()
            cancelPlayTimer,
            tearDown,  // discard the page and its web content
        };
        static Command script(QString text) { return Command(Kind::script, std::move(text)); }
        static Command loadPage() { return Command(Kind::loadPage); }
        static Command armReadyTimer() { return Command(Kind::armReadyTimer); }
        static Command cancelReadyTimer() { return Command(Kind::cancelReadyTimer); }
        static Command armPlayTimer() { return Command(Kind::armPlayTimer); }
        static Command cancelPlayTimer() { return Command(Kind::cancelPlayTimer); }
        static Command tearDown() { return Command(Kind::tearDown); }

        Kind kind() const { return kind_; }
        const QString& text() const { return script_; }  // the script; empty for the others
        bool operator==(const Command&) const = default;

    private:
        explicit Command(Kind kind, QString script = {})
            : kind_(kind), script_(std::move(script)) {}
        Kind kind_;
        QString script_;
    };
    using Commands = QList<Command>;

    enum class Activation { none, resume, show };

    struct Pending {
        QString id;  // the video waiting for the page
        bool operator==(const Pending&) const = default;
    };

    Phase phase = Phase::idle();
    std::optional<QString> videoID;
    bool isPlaying = false;
    // The video site proved unusable; show() is refused until restart or end.
    bool isUnreachable = false;
    bool soundOn = false;
    bool pageRequested = false;  // a page was asked for and not torn down since
    bool pageReady = false;
    std::optional<Pending> pending;

    bool operator==(const TrailerPlayback&) const = default;

    void begin(bool withSound, bool unreachable);
    Commands end();
    // What a request for `id` should do now; changes nothing.
    Activation activation(const QString& id, bool asked, bool resume, bool autoplay) const;
    Commands show(const QString& id);
    void fail(const QString& id, YouTubePlayerPage::Failure failure);
    Commands resume();
    Commands pause();
    Commands setSound(bool on, const QDateTime& now);
    Commands restart();
    Commands unhosted();
    Commands readyTimedOut(bool hosted);
    Commands playTimedOut(bool hosted);
    Commands processDied(bool hosted);
    Commands receive(const YouTubePlayerPage::Event& event, bool hosted, const QDateTime& now);

private:
    // When the sound was last set by the user; a mute report within 2 s of it
    // is the page catching up, not a change. The distant past at first.
    QDateTime soundSetAt_ = distantPast();

    static QDateTime distantPast();
    bool isActive() const;
    void reset();
    static Commands teardownList();
    void muteReport(bool muted, const QDateTime& now);
    Commands receiveState(YouTubePlayerPage::State state, bool hosted);
};

}  // namespace quelt
