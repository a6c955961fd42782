// The client of the service's release API. Every operation is one call of a
// single pipeline: build the request (identity, token, the stored answer's
// tag), send it with up to three attempts, check the answer envelope
// ({"ok": true, ...}), decode, keep the answer in the stash, and when the
// service gives no usable answer, hand back the stashed one instead.
//
// The client is a value fixed when made; copies may run any number of calls
// at once. Cancellation ends a call with Failure::cancelled, which is never
// shown to the user.
#pragma once

#include "base/CancelToken.h"
#include "base/Clock.h"
#include "releases/BrowseKind.h"
#include "releases/BrowseMode.h"
#include "releases/BrowsePage.h"
#include "releases/CatalogFacets.h"
#include "releases/FeedPage.h"
#include "releases/PosterSize.h"
#include "releases/ReleaseStash.h"
#include "releases/ShotSize.h"
#include "releases/TitleDetail.h"
#include "releases/TitleWatch.h"
#include "releases/TodayList.h"
#include "releases/TrailerPage.h"
#include "releases/TrailerStillSize.h"
#include "releases/UpcomingPage.h"
#include "releases/YearSpan.h"
#include "service/ClientIdentity.h"
#include "service/HttpTransport.h"
#include "service/TwoRoads.h"

#include <QCoro/QCoroTask>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QUrl>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace quelt {

class ReleaseClient {
public:
    // An answer: fresh (or confirmed by a 304) with the time it came, or
    // from the stash with the time it was stored.
    template <typename T>
    struct Loaded {
        T value;
        QDateTime savedAt;
        bool isFromStash = false;
        bool operator==(const Loaded&) const = default;
    };

    class Failure {
    public:
        // `cancelled` is the caller's own stop, never shown as an error.
        enum class Kind { server, offline, tooManyRequests, badAnswer, notFound, cancelled };

        static Failure server(int status) { return Failure(Kind::server, status); }
        static Failure offline() { return Failure(Kind::offline); }
        static Failure tooManyRequests() { return Failure(Kind::tooManyRequests); }
        static Failure badAnswer() { return Failure(Kind::badAnswer); }
        static Failure notFound() { return Failure(Kind::notFound); }
        static Failure cancelled() { return Failure(Kind::cancelled); }

        Kind kind() const { return kind_; }
        // The HTTP status of `server` (0 for an answer that was not HTTP).
        int status() const { return status_; }
        bool isCancelled() const { return kind_ == Kind::cancelled; }

        // The user's text in Russian, looked up by that text; empty for
        // `cancelled`.
        QString errorDescription() const;

        bool operator==(const Failure&) const = default;

    private:
        explicit Failure(Kind kind, int status = 0) : kind_(kind), status_(status) {}
        Kind kind_;
        int status_;
    };

    template <typename T>
    using Result = std::expected<Loaded<T>, Failure>;

    // Sends one request; `attempt` is 0 for the first send and 1, 2 for the
    // retries. A failure without an answer is retried, except cancellation.
    using Transport = std::function<QCoro::Task<HttpTransport::Result>(HttpTransport::Request,
                                                                       int attempt, CancelToken)>;
    // The current access token, or none; asked once per call.
    using Bearer = std::function<std::optional<QString>()>;

    // Largest answer body read; a larger one is cut off and fails the check.
    static constexpr qint64 bodyCap = 8 * 1024 * 1024;
    static constexpr int requestTimeoutMs = 15'000;

    // A given transport is used as it is and the roads are not; without one
    // the client sends with racing(roads, live). Stores the rest as given and
    // touches no file. The clock and the sleeper time the answers and the
    // pauses between attempts.
    ReleaseClient(ClientIdentity identity, QUrl base, Bearer bearer,
                  std::optional<ReleaseStash> stash, double retryPause, TwoRoads roads,
                  std::optional<Transport> transport = std::nullopt,
                  std::shared_ptr<Clock> clock = Clock::system(),
                  std::shared_ptr<Sleeper> sleeper = Sleeper::system());

    // "https://" and the service's connect host, no path.
    static const QUrl& defaultBase();

    // The default transport: the kit's live transport, a network manager of
    // its own for every attempt (no connection, cookie or cached answer
    // carried over), redirects only within the origin, TLS verified, bodies
    // read no further than bodyCap + 1 bytes.
    static QCoro::Task<HttpTransport::Result> live(HttpTransport::Request request, int attempt,
                                                   CancelToken cancel);

    // A transport that races the request over the two roads (when they apply
    // to its URL), each road sending through `transport` with the same
    // attempt number.
    static Transport racing(TwoRoads roads, Transport transport);

    // The answer check: a JSON object whose "ok" is true, then the answer
    // type read from the same object; nothing on any failure.
    template <typename T>
    static std::optional<T> decode(const QByteArray& body);

    const ClientIdentity& identity() const { return identity_; }
    const QUrl& base() const { return base_; }
    const std::optional<ReleaseStash>& stash() const { return stash_; }
    double retryPause() const { return retryPause_; }

    // Today's releases (stashed under "today").
    QCoro::Task<Result<QList<ReleaseEvent>>> today(CancelToken cancel = CancelToken::none()) const;
    // The feed: days clamped to 1...7; stashed only without a cursor. A
    // cursor without an integer form fails with badAnswer and sends nothing.
    QCoro::Task<Result<FeedPage>> feed(std::optional<double> before, qint64 days,
                                       CancelToken cancel = CancelToken::none()) const;
    // Upcoming releases: days clamped to 1...35; stashed under "upcoming"
    // only without a cursor.
    QCoro::Task<Result<UpcomingPage>> upcoming(std::optional<double> from, qint64 days,
                                               CancelToken cancel = CancelToken::none()) const;
    // The upcoming releases of these titles: the valid title numbers, each
    // once, the 200 smallest, POSTed as {"ids":[...]}. With none left the
    // answer is an empty page at once, without a request.
    QCoro::Task<Result<UpcomingPage>> upcoming(const QList<qint64>& ids,
                                               CancelToken cancel = CancelToken::none()) const;
    // A catalogue listing: offset clamped to 0...600, limit to 1...60; stashed
    // only for an unfiltered first page (offset exactly 0).
    QCoro::Task<Result<BrowsePage>> browse(BrowseKind kind, BrowseMode mode, qint64 offset,
                                           qint64 limit, const std::optional<QString>& genre,
                                           const std::optional<YearSpan>& years,
                                           CancelToken cancel = CancelToken::none()) const;
    QCoro::Task<Result<CatalogFacets>> facets(BrowseKind kind, BrowseMode mode,
                                              const std::optional<QString>& genre,
                                              const std::optional<YearSpan>& years,
                                              CancelToken cancel = CancelToken::none()) const;
    // A text of fewer than 2 characters after trimming is answered with an
    // empty page at once; a longer one is sent as its first 64 characters.
    QCoro::Task<Result<BrowsePage>> search(const QString& text,
                                           CancelToken cancel = CancelToken::none()) const;
    QCoro::Task<Result<TitleDetail>> title(qint64 id,
                                           CancelToken cancel = CancelToken::none()) const;
    QCoro::Task<Result<TitleWatch>> watch(qint64 id,
                                          CancelToken cancel = CancelToken::none()) const;
    // Offset clamped to 0...400, limit to 1...40; stashed only from the start.
    QCoro::Task<Result<TrailerPage>> trailers(qint64 offset, qint64 limit,
                                              CancelToken cancel = CancelToken::none()) const;

    // Image requests, built and not sent (the image loader sends them);
    // nothing when an argument is out of its range.
    std::optional<QNetworkRequest> posterRequest(qint64 titleID, qint64 version,
                                                 PosterSize size) const;
    std::optional<QNetworkRequest> shotRequest(qint64 titleID, qint64 index, ShotSize size) const;
    std::optional<QNetworkRequest> trailerStillRequest(qint64 titleID, const QString& videoID,
                                                       TrailerStillSize size) const;

    // A query item; the value is percent-encoded whole ("+" goes as "%2B").
    struct QueryItem {
        QString name;
        QString value;
    };

private:
    friend struct ReleaseClientTestAccess;

    template <typename T>
    QCoro::Task<Result<T>> get(QString path, QList<QueryItem> query,
                               std::optional<QString> stashKey, std::optional<QByteArray> body,
                               CancelToken cancel) const;

    // The URL of an API path, or nothing when base and path form none.
    std::optional<QUrl> apiURL(const QString& path, const QList<QueryItem>& query) const;
    // "genre" when given and not empty, then "year" when given.
    static QList<QueryItem> filterItems(const std::optional<QString>& genre,
                                        const std::optional<YearSpan>& years);
    std::optional<QNetworkRequest> imageRequest(const QString& path, const QList<QueryItem>& query,
                                                int timeoutMs, bool cachedFirst) const;
    QDateTime nowToTheMillisecond() const;

    ClientIdentity identity_;
    QUrl base_;
    Bearer bearer_;
    std::optional<ReleaseStash> stash_;
    double retryPause_;
    Transport transport_;
    std::shared_ptr<Clock> clock_;
    std::shared_ptr<Sleeper> sleeper_;
};

template <typename T>
std::optional<T> ReleaseClient::decode(const QByteArray& body) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject object = doc.object();
    const QJsonValue ok = object.value(QLatin1StringView("ok"));
    if (!ok.isBool() || !ok.toBool()) return std::nullopt;
    auto value = T::decode(QJsonValue(object));
    if (!value) return std::nullopt;
    return std::move(*value);
}

}  // namespace quelt
