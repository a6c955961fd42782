#include "EntrancePinger.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <coroutine>
#include <limits>
#include <memory>

namespace vesk::EntrancePinger {

namespace {

// The outcome of one probe, shared by every path that can end it; the first
// to finish wins, later ones find `used` and do nothing. All paths run on the
// probe's thread.
struct Once {
    bool used = false;
    std::optional<int> result;
    std::coroutine_handle<> waiting;
    QPointer<QTcpSocket> socket;
    QPointer<QTimer> timer;

    void finish(std::optional<int> value, bool handshakeDone = false) {
        if (used) return;
        used = true;
        result = value;
        if (timer) timer->stop();
        if (socket) {
            // The last handshake message may still wait in the socket's
            // buffer; it goes out so the entrance sees a whole handshake.
            if (handshakeDone) socket->flush();
            // Then the connection closes at once: nothing more goes out,
            // not even a TLS alert.
            socket->abort();
            socket->deleteLater();
        }
        if (timer) timer->deleteLater();
        if (waiting) std::exchange(waiting, {}).resume();
    }
};

// Holds no owning pointer: the coroutine's own `once` keeps the outcome
// alive, and g++ 12 may destroy a temporary awaiter of a `co_return co_await`
// twice, which with an owning pointer freed the outcome while the socket's
// and the timer's slots still held it.
struct Await {
    Once* once;
    bool await_ready() const noexcept { return once->used; }
    void await_suspend(std::coroutine_handle<> h) noexcept { once->waiting = h; }
    std::optional<int> await_resume() const noexcept { return once->result; }
};

// The kernel's round trip of the connection's TCP handshake, in seconds.
std::optional<double> handshakeRoundTrip(qintptr fd) {
    if (fd < 0) return std::nullopt;
    tcp_info info{};
    socklen_t size = sizeof info;
    if (getsockopt(int(fd), IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return std::nullopt;
    if (info.tcpi_rtt == 0) return std::nullopt;
    return double(info.tcpi_rtt) / 1e6;  // microseconds
}

}  // namespace

std::optional<int> oneExchange(std::optional<double> roundTripSeconds) {
    if (!roundTripSeconds || !std::isfinite(*roundTripSeconds)) return std::nullopt;
    const double ms = std::round(*roundTripSeconds * 1000.0);  // halves away from zero
    if (!(ms > 0) || ms > double(std::numeric_limits<int>::max())) return std::nullopt;
    return int(ms);
}

int wallMs(double seconds) {
    const double ms = std::trunc(std::max(0.0, seconds) * 1000.0);
    return int(std::clamp(ms, 1.0, double(std::numeric_limits<int>::max())));
}

QCoro::Task<std::optional<int>> measure(quelt::XrayConfig::ProbeTarget target, double timeout) {
    const auto port = quint16(std::clamp(target.port, 0, 65535));
    auto once = std::make_shared<Once>();
    QElapsedTimer clock;
    clock.start();

    QTcpSocket* socket = nullptr;
    if (target.tlsName) {
        auto* tls = new QSslSocket;
        QSslConfiguration config = tls->sslConfiguration();
        config.setAllowedNextProtocols({QByteArrayLiteral("h2"), QByteArrayLiteral("http/1.1")});
        // Any certificate is accepted, and only here: the probe sends nothing
        // over the connection, so there is nothing to protect.
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        tls->setSslConfiguration(config);
        QObject::connect(tls, &QSslSocket::sslErrors, tls,
                         [tls](const QList<QSslError>&) { tls->ignoreSslErrors(); });
        socket = tls;
    } else {
        socket = new QTcpSocket;
    }
    once->socket = socket;

    auto* timer = new QTimer;
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    once->timer = timer;
    QObject::connect(timer, &QTimer::timeout, timer, [once] { once->finish(std::nullopt); });

    const auto ready = [once, socket, clock] {
        if (once->used) return;
        const int wall = wallMs(double(clock.nsecsElapsed()) / 1e9);
        const auto exchange = oneExchange(handshakeRoundTrip(socket->socketDescriptor()));
        once->finish(exchange.value_or(wall), true);
    };
    // At most a day: a timer takes whole milliseconds in 64 bits.
    const auto wait = std::chrono::milliseconds(
        qint64(std::clamp(std::isnan(timeout) ? 0.0 : timeout, 0.0, 86400.0) * 1000.0));
    QObject::connect(socket, &QAbstractSocket::errorOccurred, socket,
                     [once](QAbstractSocket::SocketError) { once->finish(std::nullopt); });
    if (auto* tls = qobject_cast<QSslSocket*>(socket)) {
        QObject::connect(tls, &QSslSocket::encrypted, tls, ready);
        timer->start(wait);
        tls->connectToHostEncrypted(target.host, port, *target.tlsName);
    } else {
        QObject::connect(socket, &QAbstractSocket::connected, socket, ready);
        timer->start(wait);
        socket->connectToHost(target.host, port);
    }
    co_return co_await Await{once.get()};
}

}  // namespace vesk::EntrancePinger
