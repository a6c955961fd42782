// A small HTTP/1.1 server on 127.0.0.1 for network tests: it reads each
// request (line, headers, body), records it, and answers what the test's
// handler says, or nothing at all for a stalled answer.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>

namespace quelt::test {

// Works through Qt signals on the thread that owns it, so that thread's event loop must run for a
// request to be read or answered. The handler is called from there as well, inside onData.
class LocalHttpFake : public QObject {
public:
    struct Request {
        QByteArray method;
        QByteArray target;                     // path and query as sent
        QMap<QByteArray, QByteArray> headers;  // names lower-cased
        QByteArray body;
    };
    struct Reply {
        int status = 200;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        bool stall = false;  // read the request, never answer
    };
    using Handler = std::function<Reply(const Request&)>;

    explicit LocalHttpFake(Handler handler) : handler_(std::move(handler)) {
        // Port 0 lets the system pick a free one, so tests running side by side do not collide;
        // port() reads the choice back.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                // Takes the socket over from server_, its default parent. Members go in reverse
                // order, so buffers_ dies before server_; a socket still owned by server_ would
                // then emit destroyed and reach into a dead map.
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this,
                                 [this, socket] { onData(socket); });
                // A later socket may get the same address.
                QObject::connect(socket, &QObject::destroyed, this,
                                 [this, socket] { buffers_.remove(socket); });
            }
        });
    }

    quint16 port() const { return server_.serverPort(); }
    // Ends without a slash, so a path put after it must bring its own.
    QByteArray origin() const { return "http://127.0.0.1:" + QByteArray::number(port()); }
    // The server's address for a path such as "/s/abc".
    QUrl url(const QString& path) const { return QUrl(QString::fromLatin1(origin()) + path); }
    const QList<Request>& requests() const { return requests_; }

private:
    // Runs on every arrival of bytes and starts over from the collected buffer until a whole
    // request is there, since TCP may split one anywhere.
    void onData(QTcpSocket* socket) {
        QByteArray& buffer = buffers_[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) return;
        Request request;
        // Splitting at the line feed leaves a carriage return on each line, which the trimming
        // below takes off.
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            // Lines without a colon or without a name are skipped; a repeated header keeps its
            // last value.
            if (colon > 0)
                request.headers[lines[i].left(colon).trimmed().toLower()] =
                    lines[i].mid(colon + 1).trimmed();
        }
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        // The 4 is the blank line's "\r\n\r\n". With end at 50 and a length of 10 the request is
        // complete at 64 bytes.
        if (buffer.size() < end + 4 + length) return;
        request.body = buffer.mid(end + 4, length);
        buffer.remove(0, end + 4 + length);
        // Recorded before the handler runs, so requests() already holds the current request there,
        // and stalled ones count too.
        requests_.append(request);
        const Reply reply = handler_(request);
        // The socket stays open, so the client sees silence and not a closed connection.
        if (reply.stall) return;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Fake\r\n";
        for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
        // HTTP gives 204 and 304 no body, so a body set in the reply is left out along with its
        // length.
        if (reply.status != 304 && reply.status != 204)
            out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        out += "Connection: close\r\n\r\n";
        if (reply.status != 304 && reply.status != 204) out += reply.body;
        socket->write(out);
        // Closes only after the pending bytes are written, so the answer is not cut short.
        socket->disconnectFromHost();
    }

    Handler handler_;
    QTcpServer server_;
    QList<Request> requests_;
    QMap<QTcpSocket*, QByteArray> buffers_;
};

}  // namespace quelt::test
