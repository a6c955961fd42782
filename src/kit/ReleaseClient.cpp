/*
 * Fetches release data over HTTP and falls back on a stash when the network or server fails. The
 * data calls build a path, query and stash key and hand them to get(), which sends through a
 * replaceable transport, retries some failures and decodes the answer. live() is the default
 * transport and turns a network reply into a status, headers and a capped body. The image calls
 * take another path: they return a prepared request and send nothing.
 */
#include "ReleaseClient.h"

#include "BuildSettings.h"
#include "Localized.h"
#include "Numbers.h"
#include "YouTubeID.h"

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QThread>
#include <QThreadStorage>

#include <stop_token>

using namespace Qt::StringLiterals;

namespace quelt {

namespace {

constexpr int attempts = 3;
constexpr auto apiPrefix = "api/app/v1/";

qint64 clamp(qint64 x, qint64 lo, qint64 hi) { return std::min(std::max(x, lo), hi); }

QString decimal(qint64 x) { return Numbers::integer(x); }

// The manager of the calling thread for first attempts, made on first use.
// On the application's thread it lives as long as the application; on other
// threads until the thread ends.
QNetworkAccessManager* sharedManager() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        // The QPointer turns null when the application deletes its manager, so a later call makes
        // a new one instead of using a dangling pointer.
        static QPointer<QNetworkAccessManager> manager;
        if (!manager) manager = new QNetworkAccessManager(app);
        return manager;
    }
    static QThreadStorage<QNetworkAccessManager*> managers;
    if (!managers.hasLocalData()) managers.setLocalData(new QNetworkAccessManager);
    return managers.localData();
}

// What the managers' sessions promise: nothing from or into the cookie
// store, redirects followed only within the origin (so a token never
// follows a redirect elsewhere), no HTTP/1 pipelining surprises.
void prepareForLive(QNetworkRequest& request) {
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
}

// Lets unique_ptr hand a QObject to its event loop for deletion, so signal handlers still running
// on it can return first.
struct DeleteLater {
    void operator()(QObject* object) const {
        if (object) object->deleteLater();
    }
};

QString percentEncoded(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

// base, "/", the path's segments each percent-encoded, then the query items
// with names and values percent-encoded whole; nothing when they form no URL.
std::optional<QUrl> compose(const QUrl& base, const QString& path, const QList<ReleaseClient::QueryItem>& query) {
    if (!base.isValid() || base.scheme().isEmpty() || base.host().isEmpty()) return std::nullopt;
    QUrl url = base;
    QString full = base.path(QUrl::FullyEncoded);
    if (!full.endsWith(u'/')) full += u'/';
    // Splitting first keeps the separators, since encoding the whole path would turn "/" into %2F.
    // With a base of path "/x", "a b/c" gives "/x/a%20b/c".
    const QStringList segments = path.split(u'/');
    for (qsizetype i = 0; i < segments.size(); ++i) full += (i ? u"/"_s : QString()) + percentEncoded(segments[i]);
    // Tolerant mode reads the percent signs as escapes; decoded mode would encode them a second
    // time.
    url.setPath(full, QUrl::TolerantMode);
    if (query.isEmpty()) {
        // A null string removes a query that the base may carry.
        url.setQuery(QString());
    } else {
        QStringList pairs;
        for (const ReleaseClient::QueryItem& item : query)
            pairs.append(percentEncoded(item.name) + u'=' + percentEncoded(item.value));
        url.setQuery(pairs.join(u'&'), QUrl::TolerantMode);
    }
    url.setFragment(QString());
    if (!url.isValid()) return std::nullopt;
    return url;
}

}  // namespace

// Status 0 stands for an answer without an HTTP status, as get() sets it. Cancelling gives an
// empty text, so there is nothing to show the user.
QString ReleaseClient::Failure::errorDescription() const {
    switch (kind_) {
    case Kind::server: return tr("Сервер ответил ошибкой %lld. Попробуй позже.", qint64(status_));
    case Kind::offline: return tr("Проверь интернет и потяни экран вниз.");
    case Kind::tooManyRequests: return tr("Слишком много запросов подряд. Подожди минуту.");
    case Kind::badAnswer: return tr("Сервер ответил непонятно. Попробуй позже.");
    case Kind::notFound: return tr("Такого здесь нет.");
    case Kind::cancelled: return {};
    }
    return {};
}

std::optional<QByteArray> ReleaseClient::Response::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return std::nullopt;
}

// With no transport given, calls go through live(). get() uses the clock and the sleeper without a
// null check, so both must be given.
ReleaseClient::ReleaseClient(ClientIdentity identity, QUrl base, Bearer bearer, std::optional<ReleaseStash> stash,
                             double retryPause, std::optional<Transport> transport, std::shared_ptr<Clock> clock,
                             std::shared_ptr<Sleeper> sleeper)
    : identity_(std::move(identity)),
      base_(std::move(base)),
      bearer_(std::move(bearer)),
      stash_(std::move(stash)),
      retryPause_(retryPause),
      transport_(transport ? std::move(*transport) : Transport(&ReleaseClient::live)),
      clock_(std::move(clock)),
      sleeper_(std::move(sleeper)) {}

const QUrl& ReleaseClient::defaultBase() {
    static const QUrl base(u"https://"_s + BuildSettings::connectHost());
    return base;
}

// Sends one attempt and waits for its end. Cancellation, or an end without an HTTP status, is a
// transport error; a 404 or 503 is an ordinary Response, left for get() to judge.
QCoro::Task<std::expected<ReleaseClient::Response, ReleaseClient::TransportError>> ReleaseClient::live(
    Request request, int attempt, CancelToken cancel) {
    if (cancel.isCancelled()) co_return std::unexpected(TransportError::cancelled);

    // A retry gets a manager of its own; it is released with deleteLater,
    // never inside the coroutine that its reply resumed.
    std::unique_ptr<QNetworkAccessManager, DeleteLater> own;
    QNetworkAccessManager* manager = nullptr;
    if (attempt == 0) {
        manager = sharedManager();
    } else {
        own.reset(new QNetworkAccessManager);
        manager = own.get();
    }
    prepareForLive(request.request);
    QNetworkReply* reply = request.method == "GET" && request.body.isEmpty()
                               ? manager->get(request.request)
                               : manager->sendCustomRequest(request.request, request.method, request.body);
    // Declared after own, so it is destroyed first and the reply's deletion is queued before its
    // manager's.
    std::unique_ptr<QNetworkReply, DeleteLater> owned(reply);

    struct State {
        QByteArray body;
        std::optional<int> status;
        bool capped = false;
        bool cancelled = false;
    };
    // Shared because the queued abort can run after the coroutine has ended and its frame is gone.
    auto state = std::make_shared<State>();
    auto readSome = [reply, state] {
        if (state->capped) return;
        // Asks for one byte beyond the cap to tell a full body from an oversized one: were bodyCap
        // 10, 10 bytes would pass and an 11th would trip the check. The request stays at least 1,
        // as an uncapped body never exceeds bodyCap.
        state->body += reply->read(bodyCap + 1 - state->body.size());
        if (state->body.size() > bodyCap) {
            // Too large to be an answer: keep the status, drop the body, and
            // stop the download.
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (status.isValid()) state->status = status.toInt();
            // The flag must be set before abort(), which emits finished() and may resume the
            // coroutine before it returns.
            state->capped = true;
            state->body.clear();
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, readSome);
    // The token may be cancelled on any thread; the abort runs on the reply's.
    std::stop_callback onCancel(cancel.stopToken(), [reply, state] {
        // Destroying onCancel waits for a callback running on another thread, and it goes before
        // owned, so reply is still alive here.
        QMetaObject::invokeMethod(
            reply,
            [reply, state] {
                // A reply that finished before this queued call ran keeps its result and is not
                // marked cancelled.
                if (reply->isFinished()) return;
                state->cancelled = true;
                reply->abort();
            },
            Qt::QueuedConnection);
    });

    co_await reply;
    // Bytes that arrived after the last readyRead are still in the reply; this read can also reach
    // the cap.
    if (!state->capped) readSome();

    if (state->cancelled) co_return std::unexpected(TransportError::cancelled);
    if (state->capped) co_return Response{state->status, {}, reply->rawHeaderPairs()};
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) co_return std::unexpected(TransportError::failed);
    co_return Response{status.toInt(), state->body, reply->rawHeaderPairs()};
}

std::optional<QUrl> ReleaseClient::apiURL(const QString& path, const QList<QueryItem>& query) const {
    return compose(base_, QString::fromLatin1(apiPrefix) + path, query);
}

QDateTime ReleaseClient::nowToTheMillisecond() const {
    // The clock counts whole milliseconds already; the stash and the answer
    // keep exactly that.
    return QDateTime::fromMSecsSinceEpoch(clock_->now().toMSecsSinceEpoch(), Qt::UTC);
}

// Runs one request through the stash and the retry loop. A fresh answer is decoded, stashed and
// returned; a failure falls back on the stashed entry, marked as such, and the Failure is returned
// if there is none to decode. An unusable URL, or a cancellation reported by the transport,
// returns at once without the fallback.
template <typename T>
QCoro::Task<ReleaseClient::Result<T>> ReleaseClient::get(QString path, QList<QueryItem> query,
                                                         std::optional<QString> stashKey,
                                                         std::optional<QByteArray> body, CancelToken cancel) const {
    // The call keeps its own copy: the caller's value may go while it runs.
    const ReleaseClient self = *this;

    const std::optional<QUrl> url = self.apiURL(path, query);
    if (!url) co_return std::unexpected(Failure::badAnswer());

    // Read once, so the key and all retries use the same token even if the sign-in changes
    // meanwhile.
    const std::optional<QString> token = self.bearer_ ? self.bearer_() : std::nullopt;
    std::optional<QString> key;
    // Answers with and without a token are kept apart: "today" is stored as "today-mine" or
    // "today-anon".
    if (stashKey) key = *stashKey + (token ? u"-mine"_s : u"-anon"_s);
    // The entry serves twice: its ETag goes into the request and its body is the fallback.
    std::optional<ReleaseStash::Entry> entry;
    if (key && self.stash_) entry = self.stash_->read(*key);

    Request request;
    request.request = QNetworkRequest(*url);
    // Qt's own cache is passed over in both directions, leaving caching to the stash and a 304 for
    // the loop below to handle.
    request.request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.request.setTransferTimeout(requestTimeoutMs);
    self.identity_.apply(request.request);
    if (token) request.request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    if (entry && entry->etag) request.request.setRawHeader("If-None-Match", entry->etag->toLatin1());
    if (body) {
        request.method = "POST";
        request.body = *body;
        request.request.setRawHeader("Content-Type", "application/json");
    }

    // Does nothing without a key, which is how a caller keeps an answer out of the stash.
    auto keep = [&](const std::optional<QString>& etag, const QByteArray& bytes, const QDateTime& at) {
        if (key && self.stash_) self.stash_->write(*key, etag, bytes, at);
    };

    Failure failure = Failure::offline();
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const auto sent = co_await self.transport_(request, attempt, cancel);
        bool retryable = false;
        if (!sent) {
            if (sent.error() == TransportError::cancelled) co_return std::unexpected(Failure::cancelled());
            failure = Failure::offline();
            retryable = true;
        } else if (!sent->status) {
            failure = Failure::server(0);
        } else {
            const int status = *sent->status;
            if (status == 200) {
                // Decoding comes before keep(), so an unreadable answer never replaces a stashed
                // one.
                if (std::optional<T> value = decode<T>(sent->body)) {
                    const QDateTime savedAt = self.nowToTheMillisecond();
                    std::optional<QString> etag;
                    if (auto header = sent->header("ETag")) etag = QString::fromLatin1(*header);
                    keep(etag, sent->body, savedAt);
                    co_return Loaded<T>{std::move(*value), savedAt, false};
                }
                failure = Failure::badAnswer();
            } else if (status == 304) {
                failure = Failure::badAnswer();
                if (entry) {
                    if (std::optional<T> value = decode<T>(entry->body)) {
                        const QDateTime savedAt = self.nowToTheMillisecond();
                        // The server has confirmed the stashed body, so it is saved again with the
                        // present time and returned as fresh, not as from the stash.
                        keep(entry->etag, entry->body, savedAt);
                        co_return Loaded<T>{std::move(*value), savedAt, false};
                    }
                }
            } else if (status == 404) {
                failure = Failure::notFound();
            } else if (status == 429) {
                failure = Failure::tooManyRequests();
            } else {
                failure = Failure::server(status);
                retryable = status >= 500 && status <= 599;
            }
        }
        // A steady 503 is sent at attempts 0, 1 and 2 with a pause after the first two; a 404
        // leaves at attempt 0.
        if (!retryable || attempt == attempts - 1) break;
        // A cancelled pause ends early; the next send then ends the call.
        co_await self.sleeper_->sleep(self.retryPause_, cancel);
    }

    // Reached after any failure in the loop but cancellation, 404 and 429 included. The value
    // keeps its old savedAt and is flagged true, so a caller can tell it is stale.
    if (entry) {
        if (std::optional<T> value = decode<T>(entry->body))
            co_return Loaded<T>{std::move(*value), entry->savedAt, true};
    }
    co_return std::unexpected(failure);
}

QCoro::Task<ReleaseClient::Result<QList<ReleaseEvent>>> ReleaseClient::today(CancelToken cancel) const {
    const auto list = co_await get<TodayList>(u"rel/today"_s, {}, u"today"_s, std::nullopt, cancel);
    if (!list) co_return std::unexpected(list.error());
    co_return Loaded<QList<ReleaseEvent>>{list->value.items, list->savedAt, list->isFromStash};
}

QCoro::Task<ReleaseClient::Result<FeedPage>> ReleaseClient::feed(std::optional<double> before, qint64 days,
                                                                 CancelToken cancel) const {
    // Clamping before the key is built lets 9 and 7 share "feed-7", as they send the same request.
    const qint64 clamped = clamp(days, 1, 7);
    QList<QueryItem> query{{u"days"_s, decimal(clamped)}};
    std::optional<QString> key;
    if (before) {
        // A cursor with no 64-bit integer part has nothing to send.
        const std::optional<qint64> cursor = Numbers::truncInRange<qint64>(*before);
        if (!cursor) co_return std::unexpected(Failure::badAnswer());
        query.append({u"before"_s, decimal(*cursor)});
    } else {
        // The page without a cursor is the one stashed; pages behind a cursor are not kept.
        key = u"feed-"_s + decimal(clamped);
    }
    co_return co_await get<FeedPage>(u"rel/feed"_s, std::move(query), key, std::nullopt, cancel);
}

// The id appears in the key too, so titles do not overwrite each other's entries.
QCoro::Task<ReleaseClient::Result<TitleDetail>> ReleaseClient::title(qint64 id, CancelToken cancel) const {
    co_return co_await get<TitleDetail>(u"rel/title/"_s + decimal(id), {}, u"title-"_s + decimal(id), std::nullopt,
                                        cancel);
}

QCoro::Task<ReleaseClient::Result<TitleWatch>> ReleaseClient::watch(qint64 id, CancelToken cancel) const {
    co_return co_await get<TitleWatch>(u"rel/title/"_s + decimal(id) + u"/watch"_s, {}, u"watch-"_s + decimal(id),
                                       std::nullopt, cancel);
}

QCoro::Task<ReleaseClient::Result<TrailerPage>> ReleaseClient::trailers(qint64 offset, qint64 limit,
                                                                        CancelToken cancel) const {
    QList<QueryItem> query{{u"offset"_s, decimal(clamp(offset, 0, 400))}, {u"limit"_s, decimal(clamp(limit, 1, 40))}};
    std::optional<QString> key;
    // An offset below 0 is sent as 0, so it too is the first page and may be stashed; later pages
    // are not.
    if (offset <= 0) key = u"trailers"_s;
    co_return co_await get<TrailerPage>(u"rel/trailers"_s, std::move(query), key, std::nullopt, cancel);
}

// Prepares a request for the caller to send, with the token if there is one. The path goes
// straight onto the base, without apiPrefix, and nothing is returned if no URL can be formed.
std::optional<QNetworkRequest> ReleaseClient::imageRequest(const QString& path, const QList<QueryItem>& query,
                                                           int timeoutMs, bool cachedFirst) const {
    const std::optional<QUrl> url = compose(base_, path, query);
    if (!url) return std::nullopt;
    QNetworkRequest request(*url);
    request.setTransferTimeout(timeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         cachedFirst ? QNetworkRequest::PreferCache : QNetworkRequest::PreferNetwork);
    identity_.apply(request);
    if (const std::optional<QString> token = bearer_ ? bearer_() : std::nullopt)
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    return request;
}

// The version is part of the URL, so a new poster has a new address and the old cached copy cannot
// stand in for it; that allows the cache to come first. A version of 0, which ReleaseEvent uses
// for a missing "poster_v", gives no request.
std::optional<QNetworkRequest> ReleaseClient::posterRequest(qint64 titleID, qint64 version, PosterSize size) const {
    if (titleID <= 0 || version <= 0) return std::nullopt;
    return imageRequest(u"relimg/"_s + decimal(titleID),
                        {{u"w"_s, decimal(rawValue(size))}, {u"v"_s, decimal(version)}}, 20'000, true);
}

// Indexes run from 0 to 9. The URL carries no version, so a replaced picture keeps its address and
// the network is preferred.
std::optional<QNetworkRequest> ReleaseClient::shotRequest(qint64 titleID, qint64 index, ShotSize size) const {
    if (titleID <= 0 || index < 0 || index > 9) return std::nullopt;
    return imageRequest(u"relshot/"_s + decimal(titleID) + u'/' + decimal(index), {{u"w"_s, decimal(rawValue(size))}},
                        25'000, false);
}

// The ID is checked before it enters the path, where compose() would take a "/" in it as a
// separator.
std::optional<QNetworkRequest> ReleaseClient::trailerStillRequest(qint64 titleID, const QString& videoID,
                                                                  TrailerStillSize size) const {
    if (titleID <= 0 || !YouTubeID::isValid(videoID)) return std::nullopt;
    return imageRequest(u"relyt/"_s + decimal(titleID) + u'/' + videoID, {{u"w"_s, decimal(rawValue(size))}}, 20'000,
                        false);
}

}  // namespace quelt
