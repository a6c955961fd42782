/*
 * Loads a setup by link in three layers: fetch() repeats attempts, fetchOnce() sends one request,
 * and read() turns the answer into a profile or an error. The host as written in the link decides
 * twice: it picks the roads and the size limit before sending, and the reader afterwards.
 * isRetried() on the resulting error is what lets fetch() go round again.
 */
#include "setup/ProfileClient.h"

#include "base/Localized.h"
#include "service/OurSites.h"

namespace quelt {

QString ProfileClient::Failure::errorDescription() const {
    switch (kind_) {
        case Kind::server:
            return tr("Сервер ответил ошибкой %lld. Попробуй позже.", qint64(code_));
        case Kind::offline:
            return tr("Не получилось связаться с сервером. Проверь интернет и попробуй ещё раз.");
        case Kind::tooManyRequests:
            return tr("Слишком много попыток подряд. Подожди минуту.");
    }
    return {};
}

bool ProfileClient::Error::isRetried() const {
    // A failure from either reader leaves this pointer null, so it is final.
    const Failure* failure = clientFailure();
    return failure && failure->kind() != Failure::Kind::tooManyRequests;
}

QString ProfileClient::Error::errorDescription() const {
    return std::visit([](const auto& failure) { return failure.errorDescription(); }, value_);
}

ProfileClient::ProfileClient(ClientIdentity identity, std::optional<TwoRoads> roads,
                             HttpTransport::Send transport, std::shared_ptr<Sleeper> sleeper)
    : identity(std::move(identity)),
      roads(std::move(roads)),
      transport(std::move(transport)),
      sleeper(std::move(sleeper)) {}

QCoro::Task<ProfileClient::Result> ProfileClient::fetch(SubscriptionLink link,
                                                        CancelToken cancel) const {
    // Copied before the first suspension: the client may be gone by then.
    const ClientIdentity identity = this->identity;
    const std::optional<TwoRoads> roads = this->roads;
    const HttpTransport::Send transport = this->transport;
    const std::shared_ptr<Sleeper> sleeper = this->sleeper;

    for (int attempt = 1;; ++attempt) {
        Result result = co_await fetchOnce(identity, roads, transport, link, cancel);
        // With three attempts there are two pauses, 2.4 s in all; the last failure returns without
        // one.
        if (result || !result.error().isRetried() || attempt == attempts) co_return result;
        co_await sleeper->sleep(pause, cancel);  // a cancelled pause ends at once
    }
}

QCoro::Task<ProfileClient::Result> ProfileClient::fetchOnce(ClientIdentity identity,
                                                            std::optional<TwoRoads> roads,
                                                            HttpTransport::Send transport,
                                                            SubscriptionLink link,
                                                            CancelToken cancel) {
    const QString host = link.host();
    const bool ours = OurSites::isOurs(host);

    HttpTransport::Request request{QNetworkRequest(link.url()), "GET", {}};
    // Milliseconds without any data, not a limit on the whole transfer.
    request.request.setTransferTimeout(60'000);
    request.request.setAttribute(HttpTransport::bodyLimitAttribute,
                                 ours ? documentLimit : subscriptionLimit);
    // Every request, foreign hosts included: providers count devices by it.
    identity.apply(request.request);

    // Two statements, not a conditional expression: GCC 12 destroys the
    // result of a co_await inside "?:" twice.
    HttpTransport::Result outcome = std::unexpected(HttpTransport::Failure::failed());
    // No accept function is passed, so isAnswer() decides the race. An answer it rejects can still
    // arrive here as the main road's outcome, so read() must cope with any status.
    if (ours && roads)
        outcome = co_await roads->fetch(std::move(request), transport, cancel);
    else
        outcome = co_await transport(std::move(request), cancel);
    // The transport's reason is dropped here: a time-out also shows as offline.
    if (!outcome) co_return std::unexpected(Failure::offline());
    co_return read(*outcome, host);
}

ProfileClient::Result ProfileClient::read(const HttpTransport::Answer& answer,
                                          const QString& linkHost) {
    if (!answer.status) return std::unexpected(Failure::server(0));
    const int status = *answer.status;
    if (status == 429) return std::unexpected(Failure::tooManyRequests());
    // 403 and 404 go on because their body may be a document that carries a refusal.
    if (status != 200 && status != 403 && status != 404)
        return std::unexpected(Failure::server(status));

    std::expected<ServerProfile, ServerProfile::Failure> document =
        ServerProfile::fromServerJSON(answer.body);
    if (document) return std::move(*document);
    // A refusal counts from any host, so it is tested before the host.
    if (document.error().kind() == ServerProfile::Failure::Kind::refused)
        return std::unexpected(document.error());
    // A body from our own host that does not read as a document is never tried as share keys, and
    // this error ends the retries.
    if (OurSites::isOurs(linkHost)) return std::unexpected(document.error());
    // Reached for foreign hosts only. A 404 with a plain page becomes server(404) here, which
    // isRetried() lets fetch() try again.
    if (status != 200) return std::unexpected(Failure::server(status));

    // Another provider's subscription: share keys and the headers about them.
    std::expected<ServerProfile, ShareKeys::Error> subscription =
        ServerProfile::fromSubscription(answer.body, answer.headers, linkHost);
    if (!subscription) return std::unexpected(std::move(subscription.error()));
    return std::move(*subscription);
}

}  // namespace quelt
