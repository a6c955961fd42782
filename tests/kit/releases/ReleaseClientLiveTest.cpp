// The release client's default transport against a QHttpServer on 127.0.0.1.
#include "releases/ReleaseClient.h"

#include "LocalHttpServer.h"
#include "TestSupport.h"
#include "service/RoadMemory.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTimer>

using namespace quelt;
using namespace quelt::test;
using namespace Qt::StringLiterals;

namespace {

using Failure = ReleaseClient::Failure;
using Reply = LocalHttpServer::Reply;
using Request = LocalHttpServer::Request;

// One item in the list, so a test that reads this body expects a value of size 1, whether it came
// over the wire or from the stash.
const QByteArray goodBody = R"({"ok":true,"items":[{"id":1,"title_id":1,"at":1800000000}]})";

// Builds a client whose base address is the local server. Without a token the requests carry no
// authorization header and the stash keys end in "-anon"; with one they end in "-mine". Leaving
// out the transport lets the client use its own default.
ReleaseClient liveClient(const LocalHttpServer& server, std::optional<QString> token = std::nullopt,
                         std::optional<ReleaseStash> stash = std::nullopt,
                         std::optional<ReleaseClient::Transport> transport = std::nullopt) {
    // The 0.01 is the pause between attempts in seconds, so a call that runs through three
    // attempts still ends quickly in real time.
    return ReleaseClient(
        ClientIdentity(u"1.4.0"_s, u"140"_s, u"install-1"_s, ClientIdentity::Platform::linux),
        server.url({}), [token] { return token; }, std::move(stash), 0.01,
        TwoRoads{std::make_shared<RoadMemory>(nullptr, u"test.road"_s), 1.0, Sleeper::system()},
        std::move(transport));
}

}  // namespace

TEST(ReleaseClientLive, StatusesArriveAsStatuses) {
    // Each case gives the status the server repeats, how many requests it must see and the failure
    // the caller gets. 404 and 429 are final after one request, while 503 is sent three times
    // before it is reported.
    struct Case {
        int status;
        int requests;
        Failure failure;
    };
    for (const Case& c :
         {Case{404, 1, Failure::notFound()}, Case{429, 1, Failure::tooManyRequests()},
          Case{503, 3, Failure::server(503)}}) {
        // Every answer tries to set a cookie. The 503 case is the one that shows it being dropped,
        // because its second and third requests follow an answer that carried it.
        LocalHttpServer server([&](const Request&) {
            return Reply{c.status, {{"Set-Cookie", "session=1"}}, R"({"ok":false})"};
        });
        const auto result = run(liveClient(server).today());
        ASSERT_FALSE(result) << c.status;
        EXPECT_EQ(result.error(), c.failure);
        ASSERT_EQ(server.requests().size(), c.requests);
        for (const auto& request : server.requests()) {
            EXPECT_EQ(request.target, QByteArray("/api/app/v1/rel/today"));
            EXPECT_EQ(request.headers.value("x-hwid"), QByteArray("install-1"));
            EXPECT_FALSE(request.headers.contains("cookie"));  // nothing kept from an answer
            EXPECT_FALSE(request.headers.contains("authorization"));
        }
    }
}

TEST(ReleaseClientLive, A304WithAnEmptyBodyServesTheStash) {
    QTemporaryDir temp;
    const ReleaseStash stash(temp.path());
    const QDateTime before = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    // The quotes belong to the tag: it is stored with them and must come back unchanged in
    // If-None-Match. The key is "today-mine" because the client below has a token.
    stash.write(u"today-mine"_s, u"\"v7\""_s, goodBody, before);
    LocalHttpServer server([](const Request& r) {
        // Any request without the exact tag gets a 500, so a successful result proves that the
        // condition was sent.
        return r.headers.value("if-none-match") == "\"v7\"" ? Reply{304, {{"ETag", "\"v7\""}}, {}}
                                                            : Reply{500};
    });
    const auto result = run(liveClient(server, u"tok"_s, stash).today());
    ASSERT_TRUE(result) << result.error().errorDescription().toStdString();
    // The body was read from disk, but a 304 confirms it as current, so it does not count as a
    // stash fallback.
    EXPECT_FALSE(result->isFromStash);
    EXPECT_EQ(result->value.size(), 1);
    // The confirmed entry is written back with a new time, which must be later than the fixed
    // moment it was seeded with.
    EXPECT_GT(stash.read(u"today-mine"_s)->savedAt, before);
    EXPECT_EQ(server.requests().value(0).headers.value("authorization"), QByteArray("Bearer tok"));
}

TEST(ReleaseClientLive, AStalledServerIsOfflineAndRetried) {
    // The last field makes the server hold the reply back, so the only way out for the client is
    // its own timeout.
    LocalHttpServer server([](const Request&) { return Reply{200, {}, {}, true}; });
    QList<int> attempts;
    // The same transport with a short timeout, so the test does not wait 15 s.
    ReleaseClient::Transport quick = [&attempts](HttpTransport::Request r, int attempt,
                                                 CancelToken cancel) {
        attempts.append(attempt);
        // The timeout is in milliseconds. It is replaced just before the request goes to the
        // default transport, so three attempts take about 0.6 s plus the short pauses.
        r.request.setTransferTimeout(200);
        return ReleaseClient::live(std::move(r), attempt, std::move(cancel));
    };
    const auto result = run(liveClient(server, std::nullopt, std::nullopt, quick).today());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), Failure::offline());
    // Attempts are counted where the client hands them over, numbered from 0, because the server's
    // own count is not exact here.
    EXPECT_EQ(attempts, (QList<int>{0, 1, 2}));
    // The server shares the test's event loop: on a loaded machine a timeout
    // can fire before the server has read that attempt, so it may hear fewer.
    EXPECT_GE(server.requests().size(), 1);
    EXPECT_LE(server.requests().size(), 3);
}

TEST(ReleaseClientLive, ACancelEndsAStalledRequestAsCancelled) {
    // Cancelled once the server holds the request, however slow the machine.
    CancelToken cancel;
    // The token is captured by value, yet cancelling this copy ends the call made with the
    // original: copies share one state.
    LocalHttpServer server([cancel](const Request&) {
        // A zero timer puts the cancel off until control is back in the event loop, after this
        // handler has returned its reply.
        QTimer::singleShot(0, [cancel] { cancel.cancel(); });
        return Reply{200, {}, {}, true};
    });
    const auto result = run(liveClient(server).today(cancel));
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().isCancelled());
    // A cancel is final: unlike a timeout, it is not followed by another attempt.
    EXPECT_EQ(server.requests().size(), 1);
}

TEST(ReleaseClientLive, RedirectsStayWithinTheOriginAndTheTokenWithThem) {
    // A second server on another port is another origin. It would answer with a good body, so a
    // followed redirect would show as a success.
    LocalHttpServer elsewhere([](const Request&) { return Reply{200, {}, goodBody}; });
    LocalHttpServer server([&](const Request& r) {
        // The first hop is a relative address and stays on this server; the second points to the
        // other one. One attempt therefore costs two requests here.
        if (r.target.endsWith("/rel/today")) return Reply{302, {{"Location", "/moved"}}, {}};
        if (r.target == "/moved")
            return Reply{302, {{"Location", elsewhere.url(u"/stolen"_s).toEncoded()}}, {}};
        return Reply{404};
    });
    const auto result = run(liveClient(server, u"secret"_s).today());
    // A redirect elsewhere is not followed: the request brought no answer.
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), Failure::offline());
    ASSERT_EQ(server.requests().size(), 6);  // three attempts of two hops
    // Index 1 is the second hop of the first attempt. The token has to survive a redirect inside
    // the origin, or a moved path would be asked anonymously.
    EXPECT_EQ(server.requests()[1].target, QByteArray("/moved"));
    EXPECT_EQ(server.requests()[1].headers.value("authorization"), QByteArray("Bearer secret"));
    EXPECT_TRUE(elsewhere.requests().isEmpty());  // the token never left the origin
}

// Image requests are sent by whoever shows the picture, through a plain
// manager: the request itself must keep the token and the install id home.
TEST(ReleaseClientLive, AnImageRequestSentThroughAPlainManagerStaysWithinTheOrigin) {
    LocalHttpServer elsewhere([](const Request&) { return Reply{200, {}, "image"}; });
    LocalHttpServer server([&](const Request&) {
        return Reply{302, {{"Location", elsewhere.url(u"/stolen"_s).toEncoded()}}, {}};
    });
    // The title and the version are both above 0, since otherwise no request is built.
    const std::optional<QNetworkRequest> request =
        liveClient(server, u"secret"_s).posterRequest(7, 1, PosterSize::list);
    ASSERT_TRUE(request);

    QNetworkAccessManager manager;  // Qt's defaults: redirects followed anywhere
    QNetworkReply* reply = manager.get(*request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Ends the loop after 10 s if the reply never finishes, so the check below fails instead of
    // the test hanging.
    QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_TRUE(reply->isFinished());
    // The refused redirect must end the reply with an error. Had it been followed, the other
    // server's 200 would have ended it without one.
    EXPECT_NE(reply->error(), QNetworkReply::NoError);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].headers.value("authorization"), QByteArray("Bearer secret"));
    EXPECT_TRUE(elsewhere.requests().isEmpty());
    // If an assertion above returns early, the reply is still freed by the manager, which is its
    // parent.
    reply->deleteLater();
}

TEST(ReleaseClientLive, AnOversizedBodyIsCutOffAndRefused) {
    QByteArray huge = R"({"ok":true,"items":[)";
    // Spaces inside an array are valid JSON, so this would read as an empty list. The wrapper puts
    // the body 22 bytes over the cap, and size alone is the reason to refuse it.
    huge += QByteArray(ReleaseClient::bodyCap, ' ');
    huge += "]}";
    LocalHttpServer server([&](const Request&) { return Reply{200, {}, huge}; });
    const auto result = run(liveClient(server).today());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), Failure::badAnswer());
    // A body over the cap is not retried, as a bad answer is final.
    EXPECT_EQ(server.requests().size(), 1);
}

TEST(ReleaseClientLive, QueryValuesArriveEncodedWhole) {
    LocalHttpServer server([](const Request&) {
        return Reply{200, {}, R"({"ok":true,"rows":[]})"};
    });
    // The outer spaces are trimmed and the inner ones kept as %20. The plus signs must go out as
    // %2B, since many servers read a bare + in a query as a space, and a bare & would end the
    // value after "C++".
    const auto result = run(liveClient(server).search(u"  C++ & «Ёж» 1+1=2 "_s));
    ASSERT_TRUE(result) << result.error().errorDescription().toStdString();
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].target,
              QByteArray(
                  "/api/app/v1/rel/search?q=C%2B%2B%20%26%20%C2%AB%D0%81%D0%B6%C2%BB%201%2B1%3D2"));
}

TEST(ReleaseClientLive, UpcomingByIdsIsAPostOfTheSortedIds) {
    LocalHttpServer server([](const Request&) {
        return Reply{200, {}, R"({"ok":true,"items":[]})"};
    });
    const auto result =
        run(liveClient(server).upcoming(QList<qint64>{9, 3, 9, 5, 0, -2, 2147483647}));
    ASSERT_TRUE(result);
    ASSERT_EQ(server.requests().size(), 1);
    const auto& request = server.requests()[0];
    EXPECT_EQ(request.method, QByteArray("POST"));
    EXPECT_EQ(request.target, QByteArray("/api/app/v1/rel/upcoming"));
    EXPECT_EQ(request.headers.value("content-type"), QByteArray("application/json"));
    EXPECT_EQ(request.body, QByteArray(R"({"ids":[3,5,9]})"));
}

TEST(ReleaseClientLive, AGoodAnswerReadsAndStashes) {
    QTemporaryDir temp;
    const ReleaseStash stash(temp.path());
    LocalHttpServer server([](const Request&) {
        return Reply{200, {{"ETag", "\"e1\""}}, goodBody};
    });
    const auto result = run(liveClient(server, std::nullopt, stash).today());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->value.size(), 1);
    // No token was given, so the entry is under "today-anon", and the tag is kept with its quotes.
    EXPECT_EQ(stash.read(u"today-anon"_s)->etag, u"\"e1\""_s);
}
