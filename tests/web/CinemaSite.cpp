/*
 * Serves canned pages to the engine under test and records what it asks for. Each request is
 * logged, matched by path to a handler in `pages`, and the returned Reply decides its fate:
 * answered at once, dropped, left hanging, half sent, or kept whole for later. The unfinished ones
 * wait in three lists, each with its responder and a guarded socket pointer, until the test calls
 * the matching method. The engine gets here only if started with the flags from engineFlags(),
 * which carry the port chosen in the constructor.
 */
#include "CinemaSite.h"

#include "service/OurSites.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>

namespace vesk::test {

namespace {

QByteArray read(const char* name) {
    QFile file(QStringLiteral(QUELT_TEST_DATA "/%1").arg(QLatin1StringView(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void answer(const CinemaSite::Reply& reply, QHttpServerResponder&& responder) {
    QHttpServerResponse response(reply.type, reply.body,
                                 static_cast<QHttpServerResponse::StatusCode>(reply.status));
    response.addHeader("Connection", "close");
    for (const auto& [name, value] : reply.headers) response.addHeader(name, value);
    response.write(std::move(responder));
}

}  // namespace

CinemaSite::CinemaSite() {
    server_.sslSetup(QSslCertificate(read("cinema-cert.pem")),
                     QSslKey(read("cinema-key.pem"), QSsl::Rsa));
    // No routes are registered, so every request lands here. The lookup uses the path alone: a
    // query string neither picks a handler nor shows up in `seen`.
    server_.setMissingHandler(
        [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            const QByteArray method =
                request.method() == QHttpServerRequest::Method::Post ? "POST" : "GET";
            const QByteArray path = request.url().path().toUtf8();
            seen.append(method + ' ' + path);
            // A request without the header adds an empty entry, so index i here still belongs to
            // seen[i].
            cookies.append(request.value("Cookie"));
            const auto handler = pages.constFind(path);
            Reply reply = handler == pages.constEnd() ? Reply{"missing", "text/plain", 404}
                                                      : (*handler)(method, path);
            // Taken before the responder is moved away below. If a reply sets several flags, the
            // first one tested wins: stall, drop, hold, late.
            QTcpSocket* socket = responder.socket();
            if (reply.stall) {
                stalled_.push_back(
                    {std::make_unique<QHttpServerResponder>(std::move(responder)), socket});
                return;
            }
            if (reply.drop) {
                socket->abort();
                return;
            }
            if (reply.hold) {
                // Written by hand: the server's responder sends an answer
                // only whole.
                const qsizetype half = reply.body.size() / 2;
                // Content-Length gives the whole body, so the client keeps waiting after the first
                // half. A 5-byte body goes out as 2 bytes now and 3 on finishHeld().
                QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) +
                                  " OK\r\nContent-Type: " + reply.type +
                                  "\r\nContent-Length: " + QByteArray::number(reply.body.size()) +
                                  "\r\nConnection: close\r\n";
                for (const auto& [name, value] : reply.headers)
                    head += name + ": " + value + "\r\n";
                socket->write(head + "\r\n" + reply.body.left(half));
                held_.push_back({std::make_unique<QHttpServerResponder>(std::move(responder)),
                                 socket, reply.body.mid(half)});
                return;
            }
            if (reply.late) {
                late_.push_back({std::make_unique<QHttpServerResponder>(std::move(responder)),
                                 socket, std::move(reply)});
                return;
            }
            answer(reply, std::move(responder));
        });
    // Port 0 lets the system pick a free one.
    port_ = server_.listen(QHostAddress::LocalHost, 0);
}

CinemaSite::~CinemaSite() {
    // A responder whose socket the server already deleted cannot be
    // destroyed safely: it is left behind at the end of the process.
    for (Held& held : stalled_)
        if (!held.socket) (void)held.responder.release();
    for (Half& half : held_)
        if (!half.socket) (void)half.responder.release();
    // An answered entry holds only a moved-from responder, which can be destroyed even when its
    // socket is gone.
    for (Late& late : late_)
        if (!late.socket && !late.answered) (void)late.responder.release();
}

void CinemaSite::finishHeld() {
    // The exchange empties `rest`, so a second call sends nothing twice.
    for (Half& half : held_)
        if (half.socket) half.socket->write(std::exchange(half.rest, {}));
}

void CinemaSite::answerLate() {
    for (Late& late : late_) {
        // The socket is tested first: an entry whose client left stays unanswered, and the
        // destructor then releases its responder.
        if (!late.socket || std::exchange(late.answered, true)) continue;
        answer(late.reply, std::move(*late.responder));
    }
}

void CinemaSite::releaseStalled() {
    // The responders stay until the server goes: they belong to its sockets.
    for (const Held& held : stalled_)
        if (held.socket) held.socket->disconnectFromHost();
}

QByteArray CinemaSite::engineFlags() const {
    QByteArray rules;
    QStringList hosts = quelt::OurSites::cinemaHosts().values();
    hosts.append(QString::fromLatin1(otherHost));
    for (const QString& host : hosts) {
        if (!rules.isEmpty()) rules += ',';
        rules += "MAP " + host.toUtf8() + ":443 127.0.0.1:" + QByteArray::number(port_);
    }
    // The test certificate is signed by nobody the engine trusts.
    return "--ignore-certificate-errors --host-resolver-rules=\"" + rules + "\"";
}

}  // namespace vesk::test
