// Loads the user's setup for a setup link: the service's own links answer
// with the profile document, other providers' links with share keys and
// subscription headers. Every request carries the client's identity; a failed
// request is tried three times in all; requests to the service's own hosts
// race over the two roads. Whatever goes wrong reaches the caller as one
// error with a description for the user.
#pragma once

#include "base/Clock.h"
#include "links/ShareKeys.h"
#include "links/SubscriptionLink.h"
#include "service/ClientIdentity.h"
#include "service/HttpTransport.h"
#include "service/TwoRoads.h"
#include "setup/ServerProfile.h"

#include <QCoro/QCoroTask>

#include <expected>
#include <optional>
#include <variant>

namespace quelt {

class ProfileClient {
public:
    class Failure {
    public:
        enum class Kind {
            server,           // a status the rules do not read; 0 for a response that is not HTTP
            offline,          // no response at all, cancellation included
            tooManyRequests,  // 429
        };
        static Failure server(int code) { return Failure(Kind::server, code); }
        static Failure offline() { return Failure(Kind::offline, 0); }
        static Failure tooManyRequests() { return Failure(Kind::tooManyRequests, 0); }

        Kind kind() const { return kind_; }
        int code() const { return code_; }
        QString errorDescription() const;
        bool operator==(const Failure&) const = default;

    private:
        Failure(Kind kind, int code) : kind_(kind), code_(code) {}
        Kind kind_;
        int code_;
    };

    // What a fetch can fail with: the client's own failure, or a failure of
    // the readers passed on unchanged.
    class Error {
    public:
        Error(Failure failure) : value_(failure) {}  // NOLINT: implicit by design
        Error(ServerProfile::Failure failure) : value_(std::move(failure)) {}     // NOLINT
        Error(ShareKeys::Error error) : value_(std::move(error)) {}               // NOLINT
        Error(ShareKeys::Failure failure) : value_(ShareKeys::Error(failure)) {}  // NOLINT

        const Failure* clientFailure() const { return std::get_if<Failure>(&value_); }
        const ServerProfile::Failure* profileFailure() const {
            return std::get_if<ServerProfile::Failure>(&value_);
        }
        const ShareKeys::Error* keysError() const { return std::get_if<ShareKeys::Error>(&value_); }
        // Only offline and server failures are worth another attempt.
        bool isRetried() const;
        QString errorDescription() const;
        bool operator==(const Error&) const = default;

    private:
        std::variant<Failure, ServerProfile::Failure, ShareKeys::Error> value_;
    };

    using Result = std::expected<ServerProfile, Error>;

    // A subscription body longer than this is refused (`noKeys`); the
    // transport stops reading one byte past it.
    static constexpr qint64 subscriptionLimit = ServerProfile::subscriptionBodyLimit;
    // The service's own documents are larger but bounded too.
    static constexpr qint64 documentLimit = 32 * 1024 * 1024;
    static constexpr int attempts = 3;
    static constexpr double pause = 1.2;  // seconds between attempts

    ClientIdentity identity;
    std::optional<TwoRoads> roads;  // without roads every request goes once, unchanged
    HttpTransport::Send transport;
    std::shared_ptr<Sleeper> sleeper;

    explicit ProfileClient(ClientIdentity identity, std::optional<TwoRoads> roads = std::nullopt,
                           HttpTransport::Send transport = HttpTransport::live(),
                           std::shared_ptr<Sleeper> sleeper = Sleeper::system());

    // Up to three attempts with pauses of 1.2 s; a refusal, an unreadable
    // answer and a 429 end it at once. Cancelling makes the remaining
    // attempts fail at once with `offline`.
    QCoro::Task<Result> fetch(SubscriptionLink link,
                              CancelToken cancel = CancelToken::none()) const;

    // Reads one answer of a link whose host (as written) is `linkHost`: the
    // status rules, then the service document or a provider's subscription.
    static Result read(const HttpTransport::Answer& answer, const QString& linkHost);

private:
    static QCoro::Task<Result> fetchOnce(ClientIdentity identity, std::optional<TwoRoads> roads,
                                         HttpTransport::Send transport, SubscriptionLink link,
                                         CancelToken cancel);
};

}  // namespace quelt
