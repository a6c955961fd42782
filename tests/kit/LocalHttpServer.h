// A tiny HTTP/1.1 server on 127.0.0.1 for tests of the real transport: it
// records each request and answers with what the test's handler returns, or
// never answers (a stalled server) when the handler returns nothing.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>
#include <optional>

namespace quelt::test {

// Needs a running event loop on its own thread, where the handler is called too. The handler
// returns the raw bytes of the whole answer, status line included; response() builds them.
class LocalHttpServer : public QObject {
public:
    struct Seen {
        QByteArray method;
        QByteArray target;
        QMap<QByteArray, QByteArray> headers;  // names lower-cased
    };
    using Handler = std::function<std::optional<QByteArray>(const Seen&)>;

    explicit LocalHttpServer(Handler handler) : handler_(std::move(handler)) {
        // The system picks a free port, which url() then puts into each address.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) serve(socket);
        });
    }

    QUrl url(const QString& path) const {
        // The path goes in last, so percent escapes in it, as in "/a%20b", are not taken for
        // placeholders.
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
    }
    const QList<Seen>& seen() const { return seen_; }

    static QByteArray response(int status, const QByteArray& body,
                               const QList<std::pair<QByteArray, QByteArray>>& headers = {}) {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " Whatever\r\n";
        for (const auto& [name, value] : headers) out += name + ": " + value + "\r\n";
        // The length is sent for every status and counts the bytes of the body, so the client
        // knows where the answer ends.
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
        return out + body;
    }

private:
    void serve(QTcpSocket* socket) {
        socket->setParent(this);
        auto* buffer = new QByteArray;
        // Connected without a context object on purpose: with `this` as context the connection
        // would be cut before the server deletes its child sockets, and the buffer would leak.
        QObject::connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            // The head may arrive in pieces; nothing is parsed until its blank line is there.
            if (end < 0) return;
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            // The lines above are copies, so the buffer can go. Whatever followed the head in it,
            // such as the start of a body, is dropped: Seen records no body.
            buffer->clear();
            Seen seen;
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            seen.method = first.value(0);
            seen.target = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                // Names are lower-cased for lookup, and a later header of the same name replaces
                // the earlier one.
                if (colon > 0) seen.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            seen_.append(seen);
            // Without a reply the socket is left open and silent, which is the stall a timeout
            // test needs.
            if (const std::optional<QByteArray> reply = handler_(seen)) {
                socket->write(*reply);
                socket->disconnectFromHost();
            }
        });
    }

    QTcpServer server_;
    Handler handler_;
    QList<Seen> seen_;
};

}  // namespace quelt::test
