/*
 * The constructor ties the socket's and the timer's signals to finish(), where the first ending
 * wins and later ones are dropped. The request line is built up front and written once the socket
 * connects; the first line that answer_ hands over, readable or not, ends the exchange. ask()
 * wraps this for a coroutine: it creates the object, awaits done() and then lets it go.
 */
#include "ServiceRequest.h"

#include "tunnel/TunnelWire.h"

#include <QJsonDocument>
#include <QPointer>

#include <QCoro/QCoroSignal>

namespace vesk::platform {

ServiceRequest::ServiceRequest(QString socketPath, QJsonObject request, int timeoutMs,
                               QObject* parent)
    : QObject(parent) {
    line_ = quelt::TunnelWire::line(request);
    timeout_.setSingleShot(true);
    connect(&timeout_, &QTimer::timeout, this,
            [this] { finish(std::nullopt, reached_ ? Ending::timedOut : Ending::absent); });
    connect(&socket_, &QLocalSocket::connected, this, [this] {
        reached_ = true;
        socket_.write(line_);
        emit reachedService();
    });
    // An answer past the limit is malformed: the service answered, nothing
    // that can be read.
    connect(&socket_, &QLocalSocket::readyRead, this, [this] {
        const std::optional<ServiceLine::Read> read = answer_.next(socket_);
        if (!read) return;
        finish(read->overlong ? std::nullopt : quelt::TunnelWire::objectOf(read->text),
               Ending::answered);
    });
    // Before the connection is taken, any error means nobody serves the
    // socket (none there, nobody listening, not ours to open); after, the
    // service closed it.
    connect(&socket_, &QLocalSocket::errorOccurred, this,
            [this] { finish(std::nullopt, reached_ ? Ending::closed : Ending::absent); });
    connect(&socket_, &QLocalSocket::disconnected, this,
            [this] { finish(std::nullopt, reached_ ? Ending::closed : Ending::absent); });
    QTimer::singleShot(0, this, [this, socketPath, timeoutMs] {
        // The limit covers connecting as well as answering: with 10000, a socket still unconnected
        // after ten seconds ends as absent, a connected one as timedOut. Zero or less leaves the
        // timer stopped.
        if (timeoutMs > 0) timeout_.start(timeoutMs);
        socket_.connectToServer(socketPath);
    });
}

void ServiceRequest::finish(std::optional<QJsonObject> answer, Ending ending) {
    if (finished_) return;
    // Set before abort(), which can emit disconnected and come back here; ending_ is set before
    // done(), so whoever it wakes reads the final value.
    finished_ = true;
    ending_ = ending;
    timeout_.stop();
    socket_.abort();
    emit done(std::move(answer));
}

QCoro::Task<std::optional<QJsonObject>> ServiceRequest::ask(QString socketPath, QJsonObject request,
                                                            int timeoutMs) {
    auto* pending = new ServiceRequest(std::move(socketPath), std::move(request), timeoutMs);
    std::optional<QJsonObject> answer = co_await qCoro(pending, &ServiceRequest::done);
    // The wait may resume from within done()'s emission, so the object must outlive this call.
    pending->deleteLater();
    co_return answer;
}

}  // namespace vesk::platform
