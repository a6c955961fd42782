/*
 * Keeps a cached tunnel status fed by newline-ended JSON events from a lasting socket, and loads
 * saved configurations through separate requests. Connecting sends the watch request, each event
 * updates the cache, and a loss clears it and arms a timer that connects again. Both paths compare
 * before they signal, so observers hear only of real changes.
 */
#include "ServiceTunnelPreferences.h"

#include "tunnel/ServiceActivation.h"
#include "tunnel/ServiceRequest.h"
#include "tunnel/ServiceTunnelConfiguration.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace vesk::platform {

using namespace Qt::StringLiterals;

namespace {
constexpr int retryMs = 3000;
// Bounds a single read and also what may pile up unread without a newline.
constexpr qint64 maxEvent = 64 * 1024;
}  // namespace

QString ServiceTunnelPreferences::defaultSocket() {
    return u"/run/vesk/tunnel.sock"_s;
}

// The service's own domain, not the configuration's read-write failure: the
// application ends an attempt with that one quietly (there it means the user
// declined to save the configuration), and a service that does not answer
// must be told.
TunnelError ServiceTunnelPreferences::unreachable() {
    return {ServiceActivation::serviceDomain(), unreachableCode,
            u"Служба подключения не отвечает."_s};
}

ServiceTunnelPreferences::ServiceTunnelPreferences(QString socketPath, QObject* parent)
    : TunnelPreferences(parent), socketPath_(std::move(socketPath)) {
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &ServiceTunnelPreferences::watch);
    connect(&watcher_, &QLocalSocket::connected, this,
            [this] { watcher_.write("{\"op\":\"watch\"}\n"); });
    connect(&watcher_, &QLocalSocket::readyRead, this, &ServiceTunnelPreferences::readEvents);
    connect(&watcher_, &QLocalSocket::disconnected, this, &ServiceTunnelPreferences::lost);
    connect(&watcher_, &QLocalSocket::errorOccurred, this, &ServiceTunnelPreferences::lost);
    // The first attempt waits for the event loop, so a connection that fails at once cannot signal
    // before the constructor's caller has attached its observers.
    QTimer::singleShot(0, this, &ServiceTunnelPreferences::watch);
}

// The socket aborts its connection as it is destroyed and reports it lost;
// a status change then would reach observers that are being destroyed
// themselves (the tunnel controller owns this object).
ServiceTunnelPreferences::~ServiceTunnelPreferences() {
    QObject::disconnect(&watcher_, nullptr, this, nullptr);
}

void ServiceTunnelPreferences::watch() {
    if (watcher_.state() != QLocalSocket::UnconnectedState) return;
    watcher_.connectToServer(socketPath_);
}

void ServiceTunnelPreferences::readEvents() {
    while (watcher_.canReadLine()) {
        const QJsonDocument event = QJsonDocument::fromJson(watcher_.readLine(maxEvent));
        if (event.isObject()) apply(event.object());
    }
    // What is left here is a line without its end. Up to 65536 bytes it waits for the rest; beyond
    // that the connection is dropped, which leads through lost() to a new one.
    if (watcher_.bytesAvailable() > maxEvent) watcher_.abort();
}

void ServiceTunnelPreferences::apply(const QJsonObject& event) {
    const QJsonValue status = event.value(u"status");
    // An event without a numeric status is ignored whole, its date included.
    if (!status.isDouble()) return;
    const QJsonValue date = event.value(u"connectedDate");
    std::optional<QDateTime> connectedDate;
    // A missing date clears the stored one: status 3 with date 1000, then status 3 alone, counts
    // as a change and is signalled.
    if (date.isDouble())
        connectedDate = QDateTime::fromMSecsSinceEpoch(qint64(date.toDouble()), Qt::UTC);
    if (status.toInt() == status_ && connectedDate == connectedDate_) return;
    status_ = status.toInt();
    connectedDate_ = connectedDate;
    emit statusChanged();
}

// One loss can arrive twice, as an error and as a disconnection, and abort() can call back in
// here. The second pass finds the status already cleared and the timer running, so it neither
// signals again nor restarts the 3000 ms wait.
void ServiceTunnelPreferences::lost() {
    if (watcher_.state() != QLocalSocket::UnconnectedState) watcher_.abort();
    if (status_ != 0 || connectedDate_) {
        status_ = 0;
        connectedDate_.reset();
        emit statusChanged();
    }
    if (!retry_.isActive()) retry_.start(retryMs);
}

QCoro::Task<std::expected<TunnelPreferences::Configurations, TunnelError>>
ServiceTunnelPreferences::loadAll() {
    // This object may be destroyed while the request is out, so no member is touched after the
    // wait until this pointer is checked; if it is gone, the result is an empty list, not an
    // error.
    QPointer<ServiceTunnelPreferences> self(this);
    const QJsonObject request{{u"op"_s, u"load"_s}};
    const std::optional<QJsonObject> answer = co_await ServiceRequest::ask(socketPath_, request);
    if (!self) co_return Configurations{};
    if (!answer || answer->value(u"ok") != true) co_return std::unexpected(unreachable());
    Configurations out;
    for (const QJsonValue& saved : answer->value(u"configurations").toArray()) {
        auto configuration = std::make_shared<ServiceTunnelConfiguration>(this);
        configuration->settings() = ServiceTunnelConfiguration::fromJson(saved.toObject());
        out.append(std::move(configuration));
    }
    co_return out;
}

std::shared_ptr<TunnelConfiguration> ServiceTunnelPreferences::makeNew() {
    return std::make_shared<ServiceTunnelConfiguration>(this);
}

}  // namespace vesk::platform
