/*
 * Streams one HTTP answer into a file and reports its status or the reason none came. Calling
 * live() only binds the time allowed; the function it returns runs download(), where a block
 * reader and a one-shot timer share flags with the code after the wait, which turns them into the
 * result.
 */
#include "UpdateDownload.h"

#include "service/HttpTransport.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <QCoro/QCoroNetworkReply>

namespace vesk::UpdateDownload {

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<Result> download(QUrl url, QString path, qint64 limit,
                             std::chrono::milliseconds within) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        co_return std::unexpected(file.errorString());
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);

    QNetworkRequest request(url);
    quelt::HttpTransport::confineToOrigin(request);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(30'000);

    auto* manager = new QNetworkAccessManager();
    QNetworkReply* reply = manager->get(request);
    qint64 written = 0;
    bool capped = false;
    bool failed = false;
    // Asks for one byte past the limit so that a body too long can be told from one that just
    // fits: with limit 100 and 60 written it reads at most 41, and only a total of 101 sets
    // `capped`.
    const auto save = [&] {
        if (capped || failed || !reply->isOpen()) return;
        const QByteArray block = reply->read(limit + 1 - written);
        if (file.write(block) != block.size()) failed = true;
        written += block.size();
        if (written > limit) capped = true;
        if (capped || failed) reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, save);
    // The timer belongs to the reply, so it cannot fire once the reply is
    // gone.
    bool late = false;
    auto* clock = new QTimer(reply);
    clock->setSingleShot(true);
    QObject::connect(clock, &QTimer::timeout, reply, [&late, reply] {
        late = true;
        reply->abort();
    });
    clock->start(within);
    if (!reply->isFinished()) co_await qCoro(reply).waitForFinished();
    clock->stop();
    // Takes what is still buffered in the reply after its last signal; after an abort the reply is
    // closed and this does nothing.
    save();
    file.close();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    const QString description = reply->errorString();
    reply->deleteLater();
    manager->deleteLater();

    // An abort also leaves an error on the reply, so the flags are examined before it.
    if (failed) co_return std::unexpected(file.errorString());
    if (late) co_return std::unexpected(timedOutText());
    // A body cut short at the cap is still an answer: its size tells.
    if (capped && status.isValid()) co_return status.toInt();
    // Codes below ContentAccessDenied are network and proxy errors. Later ones, such as that for a
    // 404, come with an HTTP status, which is returned.
    if (error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)
        co_return std::unexpected(description);
    if (!status.isValid()) co_return 0;
    co_return status.toInt();
}

}  // namespace

QString timedOutText() {
    return u"Обновление не скачалось за отведённое время"_s;
}

Send live(std::chrono::milliseconds within) {
    return [within](QUrl url, QString path, qint64 limit) {
        return download(std::move(url), std::move(path), limit, within);
    };
}

}  // namespace vesk::UpdateDownload
