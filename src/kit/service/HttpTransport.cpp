#include "service/HttpTransport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroNetworkReply>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stop_token>

namespace quelt {

namespace {

// Errors of the network layer and of proxies: whatever status arrived before
// them, the answer is incomplete.
bool isTransportError(QNetworkReply::NetworkError error) {
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

// The manager that a transport with shared connections gives all its
// requests; made on the thread of the first request.
class SharedManager {
public:
    SharedManager() = default;
    SharedManager(const SharedManager&) = delete;
    SharedManager& operator=(const SharedManager&) = delete;
    ~SharedManager() {
        if (manager_) manager_->deleteLater();
    }
    QNetworkAccessManager* get() {
        if (!manager_) manager_ = new QNetworkAccessManager();
        return manager_;
    }

private:
    QPointer<QNetworkAccessManager> manager_;
};

QCoro::Task<HttpTransport::Result> sendLive(HttpTransport::Request request, CancelToken cancel,
                                            HttpTransport::Options options,
                                            std::shared_ptr<SharedManager> shared) {
    using Failure = HttpTransport::Failure;
    if (cancel.isCancelled()) co_return std::unexpected(Failure::cancelled());

    QNetworkRequest& r = request.request;
    HttpTransport::confineToOrigin(r);
    r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    r.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    const int idle = int(std::clamp(options.idleTimeout * 1000.0, 1.0, 86'400'000.0));
    r.setTransferTimeout(r.transferTimeout() > 0 ? std::min(r.transferTimeout(), idle) : idle);
    const QVariant limitValue = r.attribute(HttpTransport::bodyLimitAttribute);
    const qint64 limit = limitValue.isValid() ? limitValue.toLongLong() : -1;

    // A manager of its own unless connections are shared: no connection,
    // cookie or cached answer carries over from one request to the next.
    QNetworkAccessManager* manager = shared ? shared->get() : new QNetworkAccessManager();
    QNetworkReply* reply = manager->sendCustomRequest(r, request.method, request.body);

    // A server that trickles a byte now and then never trips the idle
    // time-out: the whole request gets a few idle periods at most. The timer
    // lives in this frame, so it cannot fire after the request is answered.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    deadline.start(qint64(r.transferTimeout()) * HttpTransport::deadlineFactor);

    QByteArray body;
    bool capped = false;
    const auto readSome = [&] {
        if (capped || !reply->isOpen()) return;
        if (limit < 0) {
            body += reply->readAll();
            return;
        }
        body += reply->read(limit + 1 - body.size());
        if (body.size() > limit) {
            capped = true;
            reply->abort();
        }
    };
    const auto connection = QObject::connect(reply, &QNetworkReply::readyRead, reply, readSome);
    {
        // Queued: the token may be cancelled from inside another reply's
        // handler, and a queued call to a deleted reply is dropped.
        std::stop_callback onCancel(cancel.stopToken(), [reply] {
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        });
        if (!reply->isFinished()) co_await qCoro(reply).waitForFinished();
    }
    deadline.stop();
    QObject::disconnect(connection);
    readSome();

    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    HttpTransport::Result result = std::unexpected(Failure::failed(int(error)));
    if (capped && status.isValid()) {
        result = HttpTransport::Answer{body, status.toInt(), reply->rawHeaderPairs()};
    } else if (cancel.isCancelled() && error == QNetworkReply::OperationCanceledError) {
        result = std::unexpected(Failure::cancelled());
    } else if (error == QNetworkReply::TimeoutError ||
               error == QNetworkReply::OperationCanceledError) {
        result = std::unexpected(Failure::timedOut());  // only a time-out aborts otherwise
    } else if (!isTransportError(error)) {
        result = HttpTransport::Answer{
            body, status.isValid() ? std::optional<int>(status.toInt()) : std::nullopt,
            reply->rawHeaderPairs()};
    }
    // Never destroyed inside the coroutine the reply resumed.
    reply->deleteLater();
    if (!shared) manager->deleteLater();
    co_return result;
}

}  // namespace

void HttpTransport::confineToOrigin(QNetworkRequest& request) {
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
}

HttpTransport::Send HttpTransport::live() {
    return live(Options{});
}

HttpTransport::Send HttpTransport::live(Options options) {
    std::shared_ptr<SharedManager> shared;
    if (options.shareConnections) shared = std::make_shared<SharedManager>();
    return [options, shared](Request request, CancelToken cancel) {
        return sendLive(std::move(request), std::move(cancel), options, shared);
    };
}

}  // namespace quelt
