// The embedded trailer page: the self-contained HTML page that runs the video
// site's player script, the origin it is served under, the short scripts a
// host evaluates in it, and the reader of the messages the page posts to the
// host's handler "qx". Nothing here keeps state; when to load, play or tear
// down belongs to TrailerPlayback.
//
// Every text that reaches the page or a script (video id, origin, language)
// is checked first, so no quote, backslash or "<" can get into a script.
#pragma once

#include <QString>
#include <QUrl>
#include <QVariant>

#include <optional>
#include <variant>

namespace quelt::YouTubePlayerPage {

// The player's playback state, with the video site's numbers.
enum class State { unstarted = -1, ended = 0, playing = 1, paused = 2, buffering = 3, cued = 5 };
std::optional<State> stateFromRawValue(qint64 raw);

// Why a trailer cannot be shown.
enum class Failure { unavailable, embedBlocked };
// 101 and 150 forbid embedding; every other player error leaves the video
// unavailable.
Failure failureFromCode(qint64 code);

// One message of the page.
class Event {
public:
    struct StateChange {
        State state;
        std::optional<bool> muted;  // when the message carried it
        bool operator==(const StateChange&) const = default;
    };
    struct Error {
        qint64 code;
        bool operator==(const Error&) const = default;
    };
    struct Muted {
        bool muted;
        bool operator==(const Muted&) const = default;
    };
    struct ApiFailed {
        bool operator==(const ApiFailed&) const = default;
    };
    struct Ready {
        bool operator==(const Ready&) const = default;
    };
    struct AutoplayBlocked {
        bool operator==(const AutoplayBlocked&) const = default;
    };
    using Value = std::variant<StateChange, Error, Muted, ApiFailed, Ready, AutoplayBlocked>;

    static Event state(State s, std::optional<bool> muted) { return Event(StateChange{s, muted}); }
    static Event error(qint64 code) { return Event(Error{code}); }
    static Event muted(bool on) { return Event(Muted{on}); }
    static Event apiFailed() { return Event(ApiFailed{}); }
    static Event ready() { return Event(Ready{}); }
    static Event autoplayBlocked() { return Event(AutoplayBlocked{}); }

    const Value& value() const { return value_; }
    bool operator==(const Event&) const = default;

private:
    explicit Event(Value value) : value_(value) {}
    Value value_;
};

// The video site's addresses the page names: the origin the player runs
// under and the address of its API script.
struct PlayerSite {
    QString origin;
    QString script;
    // The build's settings.
    static PlayerSite fromBuild();
    bool operator==(const PlayerSite&) const = default;
};

// The page, or nothing when the video id (when given) or the origin is
// refused. The language becomes the player's interface language when it is
// two or three letters, else "en".
std::optional<QString> html(const std::optional<QString>& videoID, const QUrl& origin,
                            const QString& language);
// The same page naming another player site (a test's stand-in player);
// nothing also when either address is not a lower-case scheme, "://", a
// host of plain characters and a plain path.
std::optional<QString> html(const std::optional<QString>& videoID, const QUrl& origin,
                            const QString& language, const PlayerSite& site);

// "https://" and the identifier in lower case, or nothing when it is empty,
// longer than 200 characters, begins or ends with "." or holds anything but
// letters, digits, "-" and ".".
std::optional<QUrl> origin(const QString& bundleID);

// Loads (autoplay) or cues one video; nothing for an invalid id.
std::optional<QString> loadScript(const QString& videoID, bool muted, bool autoplay);

inline const QString playScript = QStringLiteral("qx.play()");
inline const QString pauseScript = QStringLiteral("qx.pause()");
inline const QString stopScript = QStringLiteral("qx.stop()");
inline const QString muteScript = QStringLiteral("qx.mute()");
inline const QString unmuteScript = QStringLiteral("qx.unmute()");
inline const QString isMutedScript = QStringLiteral("qx.isMuted()");
// The page's script object and the host's message handler.
inline const QString handlerName = QStringLiteral("qx");

// The event of one message body (a map with text keys), or nothing for a
// message that is not one of the page's.
std::optional<Event> event(const QVariant& body);

}  // namespace quelt::YouTubePlayerPage
