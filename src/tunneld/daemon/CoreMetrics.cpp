/*
 * Fetches the core's metrics page over loopback HTTP and hands the body, or nothing, to a
 * callback. The listener's owner is checked before a request is made; then the body gathers in a
 * buffer the reply's two handlers share, and the finished handler alone reports the result.
 */
#include "CoreMetrics.h"

#include "MetricsListener.h"
#include "tunnel/TunnelLog.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTimer>

#include <memory>

namespace vesk::tunnel {

using namespace Qt::StringLiterals;
using quelt::tunnelLog;

CoreMetrics::CoreMetrics(QObject* parent) : QObject(parent) {}

void CoreMetrics::read(uid_t coreUser, quint16 port,
                       std::function<void(std::optional<QByteArray>)> done) {
    if (!MetricsListener::ownedBy(coreUser, port)) {
        qCWarning(tunnelLog) << "metrics port not the core's";
        // Told on the event loop, as an answer that came would be.
        QTimer::singleShot(0, this, [done = std::move(done)] { done(std::nullopt); });
        return;
    }
    if (!network_) {
        network_ = new QNetworkAccessManager(this);
        // Keeps an application-wide proxy from being used for this loopback request.
        network_->setProxy(QNetworkProxy::NoProxy);
    }
    QNetworkRequest metrics(QUrl(u"http://127.0.0.1:%1/debug/vars"_s.arg(port)));
    metrics.setTransferTimeout(3000);
    QNetworkReply* answer = network_->get(metrics);
    // Read as it comes, and never more than the cap.
    answer->setReadBufferSize(maxSize);
    auto body = std::make_shared<QByteArray>();
    const auto take = [answer, body] {
        // Asks for one byte past the cap at most: a body of 1048577 bytes proves the answer too
        // large, while one of exactly 1048576 still passes.
        body->append(answer->read(maxSize + 1 - body->size()));
        if (body->size() > maxSize) answer->abort();
    };
    connect(answer, &QIODevice::readyRead, this, take);
    connect(answer, &QNetworkReply::finished, this, [answer, body, take, done = std::move(done)] {
        answer->deleteLater();
        // Takes what arrived after the last readyRead; this can pass the cap too, so the size is
        // tested again below.
        if (answer->error() == QNetworkReply::NoError) take();
        if (answer->error() != QNetworkReply::NoError || body->size() > maxSize)
            done(std::nullopt);
        else
            done(*body);
    });
}

}  // namespace vesk::tunnel
