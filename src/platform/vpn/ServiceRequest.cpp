#include "ServiceRequest.h"

#include "tunnel/TunnelWire.h"

#include <QJsonDocument>
#include <QPointer>

#include <QCoro/QCoroSignal>

namespace vesk::platform {

namespace {
constexpr qint64 maxAnswer = quelt::TunnelWire::maxAnswer;
}  // namespace

ServiceRequest::ServiceRequest(QString socketPath, QJsonObject request, int timeoutMs,
                               QObject* parent)
    : QObject(parent) {
    line_ = quelt::TunnelWire::line(request);
    timeout_.setSingleShot(true);
    connect(&timeout_, &QTimer::timeout, this, [this] { finish(std::nullopt); });
    connect(&socket_, &QLocalSocket::connected, this, [this] { socket_.write(line_); });
    connect(&socket_, &QLocalSocket::readyRead, this, [this] {
        if (!socket_.canReadLine()) {
            if (socket_.bytesAvailable() > maxAnswer) finish(std::nullopt);
            return;
        }
        finish(quelt::TunnelWire::objectOf(socket_.readLine(maxAnswer)));
    });
    connect(&socket_, &QLocalSocket::errorOccurred, this, [this] { finish(std::nullopt); });
    connect(&socket_, &QLocalSocket::disconnected, this, [this] { finish(std::nullopt); });
    QTimer::singleShot(0, this, [this, socketPath, timeoutMs] {
        timeout_.start(timeoutMs);
        socket_.connectToServer(socketPath);
    });
}

void ServiceRequest::finish(std::optional<QJsonObject> answer) {
    if (finished_) return;
    finished_ = true;
    timeout_.stop();
    socket_.abort();
    emit done(std::move(answer));
}

QCoro::Task<std::optional<QJsonObject>> ServiceRequest::ask(QString socketPath, QJsonObject request,
                                                            int timeoutMs) {
    auto* pending = new ServiceRequest(std::move(socketPath), std::move(request), timeoutMs);
    std::optional<QJsonObject> answer = co_await qCoro(pending, &ServiceRequest::done);
    pending->deleteLater();
    co_return answer;
}

}  // namespace vesk::platform
