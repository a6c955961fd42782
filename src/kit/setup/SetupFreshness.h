// When a stored setup is fetched again from its link, and when a changed
// setup asks the running tunnel to reconnect. The connection model owns one
// value, asks it at fixed points of its flow and tells it what happened; the
// value holds no clock of its own.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

namespace quelt {

class SetupFreshness {
public:
    // The least time between two fetches, in seconds.
    static constexpr double retryPause = 600;

    // SHA-256 of the text's UTF-8 bytes as 64 lower-case hex digits.
    static QString digest(QStringView text);

    // `running`: digest of the setup the tunnel started with; `stored`: of the
    // setup stored now. A difference asks for one reconnect per stored setup.
    void compare(const std::optional<QString>& running, const std::optional<QString>& stored);

    // True (and the time recorded, whatever the fetch's outcome) when the
    // tunnel is on, the setup is stale, no reconnect is pending and the last
    // try is at least `retryPause` ago.
    bool shouldFetch(bool on, bool stale, const QDateTime& now);

    // After a successful fetch: a changed setup waits for a reconnect.
    void fetched(bool changed);

    // Whether to reconnect now; a busy connected tunnel keeps the request
    // for a later call, an idle or stopped one settles it.
    bool shouldReconnect(bool on, bool busy);

    // The user started a connection, which uses the stored setup anyway.
    void connected();

    const std::optional<QDateTime>& triedAt() const { return triedAt_; }
    const std::optional<QString>& forcedFor() const { return forcedFor_; }
    bool pending() const { return pending_; }

    bool operator==(const SetupFreshness&) const = default;

private:
    std::optional<QDateTime> triedAt_;
    std::optional<QString> forcedFor_;
    bool pending_ = false;
};

}  // namespace quelt
