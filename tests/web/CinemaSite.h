// A fake cinema site for the web-engine tests: an HTTPS QHttpServer on
// 127.0.0.1 with a test certificate, reached under the real cinema host
// names through the engine's host-resolver rules.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QList>
#include <QPointer>
#include <QTcpSocket>

#include <functional>
#include <memory>
#include <vector>

namespace vesk::test {

class CinemaSite {
public:
    struct Reply {
        QByteArray body;
        QByteArray type = "text/html; charset=utf-8";
        int status = 200;
        bool stall = false;  // never answer
        bool drop = false;   // close the connection without an answer
        QList<QPair<QByteArray, QByteArray>> headers{};
        // Send the headers and the body's first half, and the rest only on
        // finishHeld().
        bool hold = false;
        // Answer whole, but only on answerLate().
        bool late = false;
    };
    using Handler = std::function<Reply(const QByteArray& method, const QByteArray& path)>;

    CinemaSite();
    ~CinemaSite();
    quint16 port() const { return port_; }

    // The path handlers; a path without one gets 404.
    QHash<QByteArray, Handler> pages;
    // Every request seen, as "METHOD /path".
    QList<QByteArray> seen;
    // The Cookie header of each request seen, in the same order.
    QList<QByteArray> cookies;

    // Sends the rest of every held answer.
    void finishHeld();
    // Answers held half sent.
    int held() const { return int(held_.size()); }

    // Closes every connection held without an answer: the site is back.
    void releaseStalled();

    // Sends every answer kept for later.
    void answerLate();
    // Requests kept for a later answer, answered or not.
    int late() const { return int(late_.size()); }

    // A host of some other site, served here too: pages embed it as a
    // frame of another origin.
    static constexpr auto otherHost = "ads.test";

    // The engine's command-line flags that send both cinema hosts and the
    // other host here.
    QByteArray engineFlags() const;

private:
    QHttpServer server_;
    quint16 port_ = 0;
    struct Held {
        std::unique_ptr<QHttpServerResponder> responder;
        QPointer<QTcpSocket> socket;  // the server deletes it when the client goes
    };
    std::vector<Held> stalled_;
    struct Half {
        std::unique_ptr<QHttpServerResponder> responder;
        QPointer<QTcpSocket> socket;
        QByteArray rest;
    };
    std::vector<Half> held_;
    struct Late {
        std::unique_ptr<QHttpServerResponder> responder;
        QPointer<QTcpSocket> socket;
        Reply reply;
        bool answered = false;
    };
    std::vector<Late> late_;
};

}  // namespace vesk::test
