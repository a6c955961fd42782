// A QHttpServer on 127.0.0.1 for tests of the real transport: every request
// is recorded and answered as the test's handler says, or held open without
// an answer for a stalled server. It speaks HTTPS when given a certificate.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QList>
#include <QMap>
#include <QMetaEnum>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpSocket>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

namespace quelt::test {

class LocalHttpServer {
public:
    struct Request {
        QByteArray method;
        QByteArray target;                     // path and query as sent
        QMap<QByteArray, QByteArray> headers;  // names lower-cased
        QByteArray body;
    };
    struct Reply {
        int status = 200;
        QList<QPair<QByteArray, QByteArray>> headers{};
        QByteArray body{};
        bool stall = false;  // read the request, never answer
    };
    using Handler = std::function<Reply(const Request&)>;

    explicit LocalHttpServer(Handler handler) : handler_(std::move(handler)) {
        route();
        port_ = server_.listen(QHostAddress::LocalHost, 0);
    }

    // HTTPS with `certificate` on `port` (0: any free port).
    LocalHttpServer(Handler handler, const QSslCertificate& certificate, const QSslKey& key,
                    quint16 port = 0)
        : handler_(std::move(handler)), secure_(true) {
        route();
        server_.sslSetup(certificate, key);
        port_ = server_.listen(QHostAddress::LocalHost, port);
    }

    quint16 port() const { return port_; }
    QUrl url(const QString& path) const {
        return QUrl(QStringLiteral("%1://127.0.0.1:%2")
                        .arg(secure_ ? QStringLiteral("https") : QStringLiteral("http"))
                        .arg(port_) +
                    path);
    }
    const QList<Request>& requests() const { return requests_; }

private:
    void route() {
        // No routes: every path reaches the one handler.
        server_.setMissingHandler(
            [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                answer(request, std::move(responder));
            });
    }

    void answer(const QHttpServerRequest& request, QHttpServerResponder&& responder) {
        Request seen;
        seen.method = QByteArray(QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(
                                     static_cast<int>(request.method())))
                          .toUpper();
        seen.target = request.url().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
        for (const auto& [name, value] : request.headers()) seen.headers[name.toLower()] = value;
        seen.body = request.body();
        requests_.append(seen);

        const Reply reply = handler_(seen);
        if (reply.stall) {
            // Keeping the responder keeps the connection open with nothing sent.
            stalled_.push_back(std::make_unique<QHttpServerResponder>(std::move(responder)));
            return;
        }
        QHttpServerResponse response(QByteArrayLiteral("application/octet-stream"), reply.body,
                                     static_cast<QHttpServerResponse::StatusCode>(reply.status));
        for (const auto& [name, value] : reply.headers) response.addHeader(name, value);
        // One request per connection: QHttpServer 6.4 at times handles a
        // request twice on a kept-alive connection, which would read as the
        // client sending it twice.
        QTcpSocket* socket = responder.socket();
        response.addHeader("Connection", "close");
        response.write(std::move(responder));
        socket->disconnectFromHost();
    }

    Handler handler_;
    bool secure_ = false;
    QHttpServer server_;
    quint16 port_ = 0;
    QList<Request> requests_;
    // After the server, so held answers end before their connections do.
    std::vector<std::unique_ptr<QHttpServerResponder>> stalled_;
};

}  // namespace quelt::test
