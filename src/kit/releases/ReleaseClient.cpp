/*
 * Fetches release data from the server and builds the requests for images. The public calls bring
 * their arguments into range, choose a query and perhaps a stash key, and hand over to get(),
 * which sends, retries, decodes and stores. A stash entry is read before the first send and serves
 * twice: its tag makes the request conditional, and its body answers a 304 or stands in after a
 * failure. Image requests share the URL building, identity and token, but are returned unsent.
 */
#include "releases/ReleaseClient.h"

#include "BuildSettings.h"
#include "base/Localized.h"
#include "base/Numbers.h"
#include "releases/SearchQuery.h"
#include "releases/YouTubeID.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quelt {

namespace {

// Counts all sends, the first included, so there are at most two pauses between them.
constexpr int attempts = 3;
// Ends in a slash because apiURL() joins it directly to paths such as "rel/today".
constexpr auto apiPrefix = "api/app/v1/";

// Expects lo <= hi. The bounds are inclusive.
qint64 clamp(qint64 x, qint64 lo, qint64 hi) {
    return std::min(std::max(x, lo), hi);
}

QString decimal(qint64 x) {
    return Numbers::integer(x);
}

// A header of the answer, its name compared without regard to case.
std::optional<QByteArray> header(const HttpTransport::Answer& answer, QByteArrayView name) {
    // The first match wins if the header is repeated.
    for (const auto& [key, value] : answer.headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return std::nullopt;
}

// The parameters are taken by value because a coroutine keeps its own copies across suspensions,
// while a reference could outlive what it points to.
QCoro::Task<HttpTransport::Result> raceOnce(TwoRoads roads, ReleaseClient::Transport transport,
                                            HttpTransport::Request request, int attempt,
                                            CancelToken cancel) {
    // The roads know only a request and a token, so the attempt number is captured here and added
    // to the send on each road.
    HttpTransport::Send send = [transport, attempt](HttpTransport::Request road,
                                                    CancelToken token) {
        return transport(std::move(road), attempt, std::move(token));
    };
    co_return co_await roads.fetch(std::move(request), std::move(send), std::move(cancel));
}

// Encodes everything but unreserved characters, delimiters included: "a&b" becomes "a%26b". The
// result is plain ASCII, so reading it as Latin-1 loses nothing.
QString percentEncoded(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// base, "/", the path's segments each percent-encoded, then the query items
// with names and values percent-encoded whole; nothing when they form no URL.
std::optional<QUrl> compose(const QUrl& base, const QString& path,
                            const QList<ReleaseClient::QueryItem>& query) {
    if (!base.isValid() || base.scheme().isEmpty() || base.host().isEmpty()) return std::nullopt;
    QUrl url = base;
    // Taken in encoded form, so that it can be joined with segments that are encoded already. An
    // empty base path becomes "/", and "/x" becomes "/x/".
    QString full = base.path(QUrl::FullyEncoded);
    if (!full.endsWith(u'/')) full += u'/';
    // The path is split before it is encoded; encoding it whole would turn its separators into
    // "%2F".
    const QStringList segments = path.split(u'/');
    for (qsizetype i = 0; i < segments.size(); ++i)
        full += (i ? u"/"_s : QString()) + percentEncoded(segments[i]);
    // The mode matters: the default of setPath() takes its text as decoded and would encode each
    // percent sign again, making "%20" into "%2520".
    url.setPath(full, QUrl::TolerantMode);
    if (query.isEmpty()) {
        // A null string removes the query altogether, including one that came with the base, and
        // leaves no bare "?".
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

QString ReleaseClient::Failure::errorDescription() const {
    switch (kind_) {
        case Kind::server:
            return tr("Сервер ответил ошибкой %lld. Попробуй позже.", qint64(status_));
        case Kind::offline:
            return tr("Проверь интернет и потяни экран вниз.");
        case Kind::tooManyRequests:
            return tr("Слишком много запросов подряд. Подожди минуту.");
        case Kind::badAnswer:
            return tr("Сервер ответил непонятно. Попробуй позже.");
        case Kind::notFound:
            return tr("Такого здесь нет.");
        case Kind::cancelled:
            // A cancelled call has nothing to tell the user, so its text is empty.
            return {};
    }
    return {};
}

// A given transport is used as it is, and `roads` then plays no part. Without one, live() is
// wrapped so that each attempt goes through the roads.
ReleaseClient::ReleaseClient(ClientIdentity identity, QUrl base, Bearer bearer,
                             std::optional<ReleaseStash> stash, double retryPause, TwoRoads roads,
                             std::optional<Transport> transport, std::shared_ptr<Clock> clock,
                             std::shared_ptr<Sleeper> sleeper)
    : identity_(std::move(identity)),
      base_(std::move(base)),
      bearer_(std::move(bearer)),
      stash_(std::move(stash)),
      retryPause_(retryPause),
      transport_(transport ? std::move(*transport)
                           : racing(std::move(roads), &ReleaseClient::live)),
      clock_(std::move(clock)),
      sleeper_(std::move(sleeper)) {}

const QUrl& ReleaseClient::defaultBase() {
    static const QUrl base(u"https://"_s + BuildSettings::connectHost());
    return base;
}

QCoro::Task<HttpTransport::Result> ReleaseClient::live(HttpTransport::Request request, int attempt,
                                                       CancelToken cancel) {
    // Every attempt already runs on a manager of its own, so a retry never
    // reuses a connection of the failed one; the attempt number changes
    // nothing here.
    Q_UNUSED(attempt);
    // Passes the cap down to the transport; get() compares the received size with the same number
    // to spot a body that was cut off.
    request.request.setAttribute(HttpTransport::bodyLimitAttribute, bodyCap);
    // Built on the first call and shared by later ones. The option takes seconds, and dividing by
    // 1000.0 keeps fractions of a second.
    static const HttpTransport::Send send =
        HttpTransport::live(HttpTransport::Options{requestTimeoutMs / 1000.0});
    co_return co_await send(std::move(request), std::move(cancel));
}

ReleaseClient::Transport ReleaseClient::racing(TwoRoads roads, Transport transport) {
    // The closure owns the roads and the transport and gives raceOnce() copies, so a running task
    // does not depend on the closure staying alive.
    return [roads = std::move(roads), transport = std::move(transport)](
               HttpTransport::Request request, int attempt, CancelToken cancel) {
        return raceOnce(roads, transport, std::move(request), attempt, std::move(cancel));
    };
}

std::optional<QUrl> ReleaseClient::apiURL(const QString& path,
                                          const QList<QueryItem>& query) const {
    return compose(base_, QString::fromLatin1(apiPrefix) + path, query);
}

QDateTime ReleaseClient::nowToTheMillisecond() const {
    // The clock counts whole milliseconds already; the stash and the answer
    // keep exactly that.
    return QDateTime::fromMSecsSinceEpoch(clock_->now().toMSecsSinceEpoch(), Qt::UTC);
}

// Ends in one of three ways: a value the server sent or confirmed, the stashed value marked as
// such, or the last failure. Without a stash key the stash is neither read nor written, so the
// request is also unconditional. A body turns the request into a POST.
template <typename T>
QCoro::Task<ReleaseClient::Result<T>> ReleaseClient::get(QString path, QList<QueryItem> query,
                                                         std::optional<QString> stashKey,
                                                         std::optional<QByteArray> body,
                                                         CancelToken cancel) const {
    // The call keeps its own copy: the caller's value may go while it runs.
    const ReleaseClient self = *this;

    const std::optional<QUrl> url = self.apiURL(path, query);
    // Ends before the stash is read, so a URL that cannot be built is not covered by an old
    // answer.
    if (!url) co_return std::unexpected(Failure::badAnswer());

    // Asked for once, so the stash key and the header of every attempt agree even if the token
    // changes during the call.
    const std::optional<QString> token = self.bearer_ ? self.bearer_() : std::nullopt;
    std::optional<QString> key;
    // Answers got with and without a token are stored apart: "today" becomes "today-mine" or
    // "today-anon". What was stored for a signed-in user is not shown after signing out.
    if (stashKey) key = *stashKey + (token ? u"-mine"_s : u"-anon"_s);
    std::optional<ReleaseStash::Entry> entry;
    if (key && self.stash_) entry = self.stash_->read(*key);

    HttpTransport::Request request;
    request.request = QNetworkRequest(*url);
    // Loading from and saving to Qt's network cache are both switched off, which leaves the stash
    // to supply the tag and the old body.
    request.request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                                 QNetworkRequest::AlwaysNetwork);
    request.request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.request.setTransferTimeout(requestTimeoutMs);
    self.identity_.apply(request.request);
    if (token) request.request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    // An entry without a tag still serves as a fallback; the request is then sent unconditionally.
    if (entry && entry->etag)
        request.request.setRawHeader("If-None-Match", entry->etag->toLatin1());
    if (body) {
        request.method = "POST";
        request.body = *body;
        request.request.setRawHeader("Content-Type", "application/json");
    }

    auto keep = [&](const std::optional<QString>& etag, const QByteArray& bytes,
                    const QDateTime& at) {
        if (key && self.stash_) self.stash_->write(*key, etag, bytes, at);
    };

    // Holds the latest failure; each pass that does not return sets it anew.
    Failure failure = Failure::offline();
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const auto sent = co_await self.transport_(request, attempt, cancel);
        bool retryable = false;
        if (!sent) {
            // Cancellation leaves at once, without a retry and without the stash fallback below.
            if (sent.error().kind() == HttpTransport::Failure::Kind::cancelled)
                co_return std::unexpected(Failure::cancelled());
            failure = Failure::offline();
            retryable = true;
        } else if (!sent->status) {
            // An answer without a status is reported as server error 0 and not sent again.
            failure = Failure::server(0);
        } else {
            const int status = *sent->status;
            // A body cut off at the cap is no answer, even where its start
            // happens to read.
            const bool whole = sent->body.size() <= bodyCap;
            if (status == 200) {
                // Decoding comes before storing, so an answer that does not decode cannot replace
                // a good entry in the stash.
                if (std::optional<T> value = whole ? decode<T>(sent->body) : std::nullopt) {
                    const QDateTime savedAt = self.nowToTheMillisecond();
                    std::optional<QString> etag;
                    // Latin-1 maps each byte to one character, so the tag goes back unchanged in
                    // the next If-None-Match.
                    if (auto tag = header(*sent, "ETag")) etag = QString::fromLatin1(*tag);
                    keep(etag, sent->body, savedAt);
                    co_return Loaded<T>{std::move(*value), savedAt, false};
                }
                failure = Failure::badAnswer();
            } else if (status == 304) {
                // Set first because it stands in two cases: there is no entry to confirm, or its
                // body no longer decodes.
                failure = Failure::badAnswer();
                if (entry) {
                    if (std::optional<T> value = decode<T>(entry->body)) {
                        const QDateTime savedAt = self.nowToTheMillisecond();
                        // The server has confirmed the old body, so it is stored again with the
                        // current time and returned as fresh, not as coming from the stash.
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
                // Only transport failures and statuses 500 to 599 are worth another send: a 503
                // may be tried three times, a 400 or 404 once.
                retryable = status >= 500 && status <= 599;
            }
        }
        // The last attempt skips the pause, since no send follows it.
        if (!retryable || attempt == attempts - 1) break;
        // A cancelled pause ends early; the next send then ends the call.
        co_await self.sleeper_->sleep(self.retryPause_, cancel);
    }

    // Every failure that left the loop comes here, a 404 or 429 as well as a lost connection. The
    // old value keeps its own time and is marked as stashed, so the caller can tell it from a
    // fresh one.
    if (entry) {
        if (std::optional<T> value = decode<T>(entry->body))
            co_return Loaded<T>{std::move(*value), entry->savedAt, true};
    }
    co_return std::unexpected(failure);
}

QCoro::Task<ReleaseClient::Result<QList<ReleaseEvent>>> ReleaseClient::today(
    CancelToken cancel) const {
    const auto list = co_await get<TodayList>(u"rel/today"_s, {}, u"today"_s, std::nullopt, cancel);
    if (!list) co_return std::unexpected(list.error());
    // Unwraps the list while keeping the time and the stash mark of the answer.
    co_return Loaded<QList<ReleaseEvent>>{list->value.items, list->savedAt, list->isFromStash};
}

QCoro::Task<ReleaseClient::Result<FeedPage>> ReleaseClient::feed(std::optional<double> before,
                                                                 qint64 days,
                                                                 CancelToken cancel) const {
    // The clamped number goes into both the query and the key, so requests for 7 and for 30 days
    // share "feed-7".
    const qint64 clamped = clamp(days, 1, 7);
    QList<QueryItem> query{{u"days"_s, decimal(clamped)}};
    std::optional<QString> key;
    if (before) {
        // A cursor with no 64-bit integer part has nothing to send.
        const std::optional<qint64> cursor = Numbers::truncInRange<qint64>(*before);
        if (!cursor) co_return std::unexpected(Failure::badAnswer());
        // The fraction is dropped: a cursor of 1234.9 is sent as 1234.
        query.append({u"before"_s, decimal(*cursor)});
    } else {
        // Only the page without a cursor has a key; later pages are neither stored nor available
        // offline.
        key = u"feed-"_s + decimal(clamped);
    }
    co_return co_await get<FeedPage>(u"rel/feed"_s, std::move(query), key, std::nullopt, cancel);
}

QCoro::Task<ReleaseClient::Result<UpcomingPage>> ReleaseClient::upcoming(std::optional<double> from,
                                                                         qint64 days,
                                                                         CancelToken cancel) const {
    QList<QueryItem> query{{u"days"_s, decimal(clamp(days, 1, 35))}};
    std::optional<QString> key;
    if (from) {
        // Handled as in feed(): the cursor is cut to a whole number, and one that does not fit
        // ends the call before anything is sent.
        const std::optional<qint64> cursor = Numbers::truncInRange<qint64>(*from);
        if (!cursor) co_return std::unexpected(Failure::badAnswer());
        query.append({u"from"_s, decimal(*cursor)});
    } else {
        key = u"upcoming"_s;
    }
    co_return co_await get<UpcomingPage>(u"rel/upcoming"_s, std::move(query), key, std::nullopt,
                                         cancel);
}

QCoro::Task<ReleaseClient::Result<UpcomingPage>> ReleaseClient::upcoming(const QList<qint64>& ids,
                                                                         CancelToken cancel) const {
    constexpr qsizetype mostIDs = 200;
    // Ids outside the title range are dropped here without failing the call.
    QList<qint64> kept;
    for (qint64 id : ids)
        if (id >= TrailerItem::firstTitleID && id <= TrailerItem::lastTitleID) kept.append(id);
    // The sort is needed for the next step, as std::unique removes only neighbouring duplicates.
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    // With nothing left to ask for, an empty page stamped with the current time is returned
    // without a request.
    if (kept.isEmpty()) co_return Loaded<UpcomingPage>{UpcomingPage{}, clock_->now(), false};
    // Cut after sorting and removing duplicates, so 250 different ids leave the 200 lowest.
    kept.resize(std::min(kept.size(), mostIDs));

    QJsonArray array;
    for (qint64 id : kept) array.append(id);
    const QByteArray body =
        QJsonDocument(QJsonObject{{u"ids"_s, array}}).toJson(QJsonDocument::Compact);
    // Carries a body, so it is sent as a POST, and has no key, so the answer is not stashed.
    co_return co_await get<UpcomingPage>(u"rel/upcoming"_s, {}, std::nullopt, body, cancel);
}

// Shared by browse() and facets(), so the same filter reaches the server in the same form from
// both.
QList<ReleaseClient::QueryItem> ReleaseClient::filterItems(const std::optional<QString>& genre,
                                                           const std::optional<YearSpan>& years) {
    QList<QueryItem> items;
    if (genre && !genre->isEmpty()) items.append({u"genre"_s, *genre});
    if (years) items.append({u"year"_s, years->query()});
    return items;
}

QCoro::Task<ReleaseClient::Result<BrowsePage>> ReleaseClient::browse(
    BrowseKind kind, BrowseMode mode, qint64 offset, qint64 limit,
    const std::optional<QString>& genre, const std::optional<YearSpan>& years,
    CancelToken cancel) const {
    QList<QueryItem> query{{u"kind"_s, rawValue(kind)},
                           {u"mode"_s, rawValue(mode)},
                           {u"offset"_s, decimal(clamp(offset, 0, 600))},
                           {u"limit"_s, decimal(clamp(limit, 1, 60))}};
    query.append(filterItems(genre, years));
    // An empty genre sends nothing yet still counts as a filter.
    std::optional<QString> key;
    // Only the unfiltered first page is stashed, one entry for each pair of kind and mode.
    if (!genre && !years && offset == 0)
        key = u"browse-"_s + rawValue(kind) + u'-' + rawValue(mode);
    co_return co_await get<BrowsePage>(u"rel/browse"_s, std::move(query), key, std::nullopt,
                                       cancel);
}

QCoro::Task<ReleaseClient::Result<CatalogFacets>> ReleaseClient::facets(
    BrowseKind kind, BrowseMode mode, const std::optional<QString>& genre,
    const std::optional<YearSpan>& years, CancelToken cancel) const {
    QList<QueryItem> query{{u"kind"_s, rawValue(kind)}, {u"mode"_s, rawValue(mode)}};
    query.append(filterItems(genre, years));
    // No key is given, so a failure is reported as such and old counts do not stand in.
    co_return co_await get<CatalogFacets>(u"rel/facets"_s, std::move(query), std::nullopt,
                                          std::nullopt, cancel);
}

QCoro::Task<ReleaseClient::Result<BrowsePage>> ReleaseClient::search(const QString& text,
                                                                     CancelToken cancel) const {
    const std::optional<QString> q = SearchQuery::normalized(text);
    // Text that gives no query counts as a successful search with no results, and nothing is sent.
    if (!q) co_return Loaded<BrowsePage>{BrowsePage{}, clock_->now(), false};
    QList<QueryItem> query{{u"q"_s, *q}};
    co_return co_await get<BrowsePage>(u"rel/search"_s, std::move(query), std::nullopt,
                                       std::nullopt, cancel);
}

QCoro::Task<ReleaseClient::Result<TitleDetail>> ReleaseClient::title(qint64 id,
                                                                     CancelToken cancel) const {
    co_return co_await get<TitleDetail>(u"rel/title/"_s + decimal(id), {},
                                        u"title-"_s + decimal(id), std::nullopt, cancel);
}

QCoro::Task<ReleaseClient::Result<TitleWatch>> ReleaseClient::watch(qint64 id,
                                                                    CancelToken cancel) const {
    // Has a key prefix of its own, so this answer and the one from title() for the same id do not
    // overwrite each other.
    co_return co_await get<TitleWatch>(u"rel/title/"_s + decimal(id) + u"/watch"_s, {},
                                       u"watch-"_s + decimal(id), std::nullopt, cancel);
}

QCoro::Task<ReleaseClient::Result<TrailerPage>> ReleaseClient::trailers(qint64 offset, qint64 limit,
                                                                        CancelToken cancel) const {
    QList<QueryItem> query{{u"offset"_s, decimal(clamp(offset, 0, 400))},
                           {u"limit"_s, decimal(clamp(limit, 1, 40))}};
    std::optional<QString> key;
    // Negative offsets are clamped to 0 in the query, so they ask for the first page and may share
    // its entry.
    if (offset <= 0) key = u"trailers"_s;
    co_return co_await get<TrailerPage>(u"rel/trailers"_s, std::move(query), key, std::nullopt,
                                        cancel);
}

std::optional<QNetworkRequest> ReleaseClient::imageRequest(const QString& path,
                                                           const QList<QueryItem>& query,
                                                           int timeoutMs, bool cachedFirst) const {
    // Starts from the bare base, without the API prefix that apiURL() adds.
    const std::optional<QUrl> url = compose(base_, path, query);
    if (!url) return std::nullopt;
    QNetworkRequest request(*url);
    request.setTransferTimeout(timeoutMs);
    // PreferCache takes a stored image even if it is stale, while PreferNetwork checks first
    // whether it is still fresh.
    request.setAttribute(
        QNetworkRequest::CacheLoadControlAttribute,
        cachedFirst ? QNetworkRequest::PreferCache : QNetworkRequest::PreferNetwork);
    // The caller sends this through a manager of its own.
    HttpTransport::confineToOrigin(request);
    identity_.apply(request);
    if (const std::optional<QString> token = bearer_ ? bearer_() : std::nullopt)
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    return request;
}

std::optional<QNetworkRequest> ReleaseClient::posterRequest(qint64 titleID, qint64 version,
                                                            PosterSize size) const {
    // Ids and versions start at 1 here; 0 or less means there is no poster to ask for.
    if (titleID <= 0 || version <= 0) return std::nullopt;
    // The version is part of the address, so a new poster gets a new URL and the cached copy of
    // the old one can be preferred without hiding it.
    return imageRequest(u"relimg/"_s + decimal(titleID),
                        {{u"w"_s, decimal(rawValue(size))}, {u"v"_s, decimal(version)}}, 20'000,
                        true);
}

std::optional<QNetworkRequest> ReleaseClient::shotRequest(qint64 titleID, qint64 index,
                                                          ShotSize size) const {
    // The index counts from 0, so a title has at most ten shots to ask for.
    if (titleID <= 0 || index < 0 || index > 9) return std::nullopt;
    return imageRequest(u"relshot/"_s + decimal(titleID) + u'/' + decimal(index),
                        {{u"w"_s, decimal(rawValue(size))}}, 25'000, false);
}

std::optional<QNetworkRequest> ReleaseClient::trailerStillRequest(qint64 titleID,
                                                                  const QString& videoID,
                                                                  TrailerStillSize size) const {
    // The video id becomes a segment of the path, so it is checked before the address is built.
    if (titleID <= 0 || !YouTubeID::isValid(videoID)) return std::nullopt;
    return imageRequest(u"relyt/"_s + decimal(titleID) + u'/' + videoID,
                        {{u"w"_s, decimal(rawValue(size))}}, 20'000, false);
}

}  // namespace quelt
