/*
 * Puts the live HTTP transport on real sockets and checks how a request can end: with an answer, a
 * timeout, a cancellation or another failure. Requests go through get(), which runs the
 * transport's coroutine to its result, so the tests read as sequential code. The server in each
 * test decides which ending is provoked, by answering, redirecting, stalling, trickling or being
 * closed. An error status such as 404 or 500 still gives a result with a value; a Failure means
 * that no usable answer came.
 */
#include "service/HttpTransport.h"

#include "LocalHttpServer.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

using namespace quelt;
using namespace Qt::StringLiterals;
using test::LocalHttpServer;
using Reply = LocalHttpServer::Reply;
using Failure = HttpTransport::Failure;

namespace {

HttpTransport::Result get(const QUrl& url, HttpTransport::Send send = HttpTransport::live(),
                          CancelToken cancel = CancelToken::none(), qint64 limit = -1) {
    QNetworkRequest request(url);
    request.setRawHeader("x-hwid", "hw-1");
    // The default of -1 leaves the attribute unset, while 0 would be passed on as a real limit.
    if (limit >= 0) request.setAttribute(HttpTransport::bodyLimitAttribute, limit);
    return test::run(send({request, "GET", {}}, cancel));
}

}  // namespace

TEST(HttpTransport, StatusesAreAnswersWithTheirBodyAndHeaders) {
    for (const int status : {200, 403, 404, 500}) {
        // A fresh server for each status starts with an empty request log, which the count of one
        // below relies on.
        LocalHttpServer server([status](const LocalHttpServer::Request&) {
            return Reply{status, {{"X-Sub", "a=1"}}, "body " + QByteArray::number(status)};
        });
        const HttpTransport::Result result = get(server.url(u"/s"_s));
        ASSERT_TRUE(result.has_value()) << status;
        EXPECT_EQ(result->status, status);
        EXPECT_EQ(result->body, "body " + QByteArray::number(status));
        // Pairs compare byte for byte, so the header name must come through with the capitals the
        // server sent.
        EXPECT_TRUE(result->headers.contains(std::pair<QByteArray, QByteArray>("X-Sub", "a=1")));
        ASSERT_EQ(server.requests().size(), 1);
        EXPECT_EQ(server.requests()[0].headers.value("x-hwid"), "hw-1");
    }
}

TEST(HttpTransport, SendsNoCookieBackAndFollowsOnlySameOriginRedirects) {
    LocalHttpServer server([](const LocalHttpServer::Request& seen) {
        // The chain is /first, then /second, which falls through to the 200 below; both replies
        // set a cookie, so the redirected request has one it could wrongly return.
        if (seen.target == "/first")
            return Reply{302, {{"Set-Cookie", "sid=secret; Path=/"}, {"Location", "/second"}}, ""};
        if (seen.target == "/elsewhere")
            return Reply{302, {{"Location", "http://localhost.test:1/x"}}, ""};
        return Reply{200, {{"Set-Cookie", "sid=again"}}, "done"};
    });
    const HttpTransport::Result followed = get(server.url(u"/first"_s));
    ASSERT_TRUE(followed.has_value());
    EXPECT_EQ(followed->body, "done");
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_FALSE(server.requests()[1].headers.contains("cookie"));
    (void)get(server.url(u"/first"_s));
    // By now the cookies of the first fetch have been set as well, so one carried over into the
    // second fetch would show here.
    for (const auto& seen : server.requests()) EXPECT_FALSE(seen.headers.contains("cookie"));

    // The refused redirect surfaces as a failure; the 302 itself is not handed back as an answer.
    const HttpTransport::Result refused = get(server.url(u"/elsewhere"_s));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind(), Failure::Kind::failed);
}

TEST(HttpTransport, StalledServerTimesOutInsteadOfHanging) {
    LocalHttpServer server([](const LocalHttpServer::Request&) { return Reply{.stall = true}; });
    QElapsedTimer timer;
    timer.start();
    // The timeout is given in seconds, so this request should end after about 200 ms without data.
    const HttpTransport::Result result =
        get(server.url(u"/stall"_s), HttpTransport::live({.idleTimeout = 0.2}));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), Failure::timedOut());
    // At its own 0.2 s, not the default 15 s.
    EXPECT_LT(timer.elapsed(), 10'000);
}

TEST(HttpTransport, ATricklingServerMeetsTheOverallDeadline) {
    // Headers promising a long body, then one byte every 50 ms: never idle
    // for the 1 s time-out (even on a loaded machine), never done either.
    QTcpServer server;
    // No port is named, so the system picks a free one; serverPort() supplies it for the URL
    // below.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QTimer drip;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        // At one byte per 50 ms the promised 100000 bytes would take 5000 s, so only the overall
        // deadline can end this request within the bounds checked below.
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
        // The socket is the context object, so the connection goes away with it and the timer
        // never writes to a destroyed socket.
        QObject::connect(&drip, &QTimer::timeout, socket, [socket] { socket->write("x"); });
        drip.start(50);
    });
    QElapsedTimer timer;
    timer.start();
    const HttpTransport::Result result =
        get(QUrl(u"http://127.0.0.1:%1/slow"_s.arg(server.serverPort())),
            HttpTransport::live({.idleTimeout = 1}));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), Failure::timedOut());
    // Well past the idle time-out; a coarse timer may end up to 5 % early.
    EXPECT_GE(timer.elapsed(), 900 * HttpTransport::deadlineFactor);
    EXPECT_LT(timer.elapsed(), 20000);
}

TEST(HttpTransport, CancellingEndsARequestAtOnce) {
    // Cancelled while the server holds the request.
    CancelToken token;
    // The handler's copy of the token and the one given to get() must share their state.
    // Cancelling from inside the handler ensures that the request has already reached the server.
    LocalHttpServer server([token](const LocalHttpServer::Request&) {
        token.cancel();
        return Reply{.stall = true};
    });
    QElapsedTimer timer;
    timer.start();
    const HttpTransport::Result result = get(server.url(u"/stall"_s), HttpTransport::live(), token);
    EXPECT_EQ(result, HttpTransport::Result(std::unexpected(Failure::cancelled())));
    // Well before the idle time-out of 15 s.
    EXPECT_LT(timer.elapsed(), 10'000);

    // The other order: the token is cancelled before sending, and the caller must see the same
    // failure as for a request cancelled midway.
    CancelToken already;
    already.cancel();
    EXPECT_EQ(get(server.url(u"/x"_s), HttpTransport::live(), already),
              HttpTransport::Result(std::unexpected(Failure::cancelled())));
}

TEST(HttpTransport, BodyLimitStopsReadingOneBytePast) {
    const QByteArray big(300'000, 'k');
    LocalHttpServer server([big](const LocalHttpServer::Request&) { return Reply{200, {}, big}; });
    const HttpTransport::Result capped =
        get(server.url(u"/big"_s), HttpTransport::live(), CancelToken::none(), 1000);
    ASSERT_TRUE(capped.has_value());
    EXPECT_EQ(capped->status, 200);
    // The limit of 1000 yields 1001 bytes and still a success. The extra byte lets a caller tell a
    // body that was cut off from one that fits the limit exactly.
    EXPECT_EQ(capped->body.size(), 1001);
    // With the limit equal to the body's 300000 bytes nothing is cut, so the boundary value itself
    // is allowed.
    const HttpTransport::Result exact =
        get(server.url(u"/big"_s), HttpTransport::live(), CancelToken::none(), big.size());
    ASSERT_TRUE(exact.has_value());
    EXPECT_EQ(exact->body, big);
}

TEST(HttpTransport, NoServerIsAFailure) {
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    // The port has to be read before close(), because a server that no longer listens reports port
    // 0.
    const quint16 port = closed.serverPort();
    closed.close();
    const HttpTransport::Result result = get(QUrl(u"http://127.0.0.1:%1/"_s.arg(port)));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), Failure::Kind::failed);
}
