/*
 * Tests fetching a profile through a subscription link, from the headers sent to the parsed result
 * or the error text. Most tests use ProfileClientTest, where send() takes replies from a script
 * and logs each request, and fetch() jumps virtual time over the pauses between attempts. The live
 * tests send the same requests over real sockets to a local server, with pauses that end at once.
 * Links to our own hosts and to foreign providers follow different rules for sizes, retries and
 * body formats, so both kinds appear throughout.
 */
#include "setup/ProfileClient.h"

#include "BuildSettings.h"
#include "LocalHttpServer.h"
#include "TestSupport.h"
#include "base/VirtualTime.h"
#include "service/RoadMemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>

using namespace quelt;
using namespace Qt::StringLiterals;
using Answer = HttpTransport::Answer;
using ClientFailure = ProfileClient::Failure;
using Kind = ProfileClient::Failure::Kind;

namespace {

const QByteArray document = R"({"ok":true,"state":"active","title":"Дом"})";

ClientIdentity::SystemFacts facts() {
    // Fixed facts keep the header texts the same on any machine. The product name ends in a
    // newline on purpose, and the expected headers show it trimmed.
    ClientIdentity::SystemFacts f;
    f.osVersion = [] { return ClientIdentity::SystemFacts::Version{6, 1, 0}; };
    f.dmiProductName = [] { return std::optional<QByteArray>("Test Box\n"); };
    return f;
}

SubscriptionLink link(const QString& text) {
    // Dereferenced without a check, so pass only text that parses as a link.
    return *SubscriptionLink::fromParsing(text);
}
SubscriptionLink serviceLink() {
    // A clipboard host makes this one of our own links, to which the service's document rules
    // apply.
    return link(u"https://"_s + BuildSettings::clipboardHosts().first() + u"/sub/Tok3n_abc"_s);
}
SubscriptionLink foreignLink() {
    // The capital P matters: QUrl lowercases hosts, while the fallback title is expected to keep
    // the spelling of the link.
    return link(u"https://Provider.test/s/abc"_s);
}

ServerProfile profileOf(const QByteArray& body) {
    // Expected profiles come from the real parser, so the tests check which path the client takes
    // and not how the document is parsed. The body must be valid, as the result is dereferenced.
    return *ServerProfile::fromServerJSON(body);
}
ProfileClient::Result fails(ProfileClient::Error error) {
    return std::unexpected(std::move(error));
}

// Pauses that end at once, for tests on the real transport.
class NoPause final : public Sleeper {
public:
    // Keeps the sleeper's contract: true when the pause ran its course, false when it was
    // cancelled.
    QCoro::Task<bool> sleep(double, CancelToken cancel) override {
        co_return !cancel.isCancelled();
    }
};

// A client on the real transport, its idle timeouts short and its pauses
// ending at once. The link stays an https link of a provider; only the wire
// goes to the local server.
ProfileClient liveClient(test::LocalHttpServer& server, ClientIdentity identity) {
    // Made once and shared by the client's requests, so a cookie kept by the transport between
    // attempts would be noticed.
    const HttpTransport::Send live = HttpTransport::live({.idleTimeout = 0.2});
    // The server is captured by reference and has to outlive the client.
    const HttpTransport::Send local = [live, &server](HttpTransport::Request request,
                                                      CancelToken token) {
        // Only the path is carried over; the query is dropped, while headers and attributes stay
        // on the request.
        request.request.setUrl(server.url(request.request.url().path()));
        return live(std::move(request), std::move(token));
    };
    return ProfileClient(std::move(identity), std::nullopt, local, std::make_shared<NoPause>());
}

// A transport that answers from a script, one entry per request, on virtual
// time; every request is logged with the virtual second it was sent.
class ProfileClientTest : public ::testing::Test {
protected:
    struct Sent {
        double at;
        QNetworkRequest request;
    };

    HttpTransport::Send transport() {
        return [this](HttpTransport::Request request, CancelToken token) {
            return send(request, token);
        };
    }

    QCoro::Task<HttpTransport::Result> send(HttpTransport::Request request, CancelToken token) {
        // Logged before the token is looked at, so attempts made after a cancellation are counted
        // as well.
        sent.append(Sent{time->monotonic() - start, request.request});
        if (token.isCancelled()) co_return std::unexpected(HttpTransport::Failure::cancelled());
        // Once the script is used up, a request fails like a broken connection. An unexpected
        // extra attempt therefore shows up in the log and does not take from an empty list.
        const HttpTransport::Result next =
            script.isEmpty()
                ? HttpTransport::Result(std::unexpected(HttpTransport::Failure::failed()))
                : script.takeFirst();
        co_return next;
    }

    ProfileClient client(std::optional<TwoRoads> roads = std::nullopt) {
        return ProfileClient(
            ClientIdentity(u"1.2"_s, u"12"_s, ClientIdentity::InstallID([this] { return hwid; }),
                           ClientIdentity::Platform::linux, facts()),
            std::move(roads), transport(), time);
    }

    // Runs a fetch to its end, moving virtual time over every pause.
    ProfileClient::Result fetch(const ProfileClient& c, const SubscriptionLink& l,
                                CancelToken cancel = CancelToken::none()) {
        auto task = c.fetch(l, cancel);
        // Events are handled first, so that the task can reach its next pause, and then the clock
        // jumps to the end of that pause. The cap of 50 rounds stops the loop if the task never
        // finishes.
        for (int i = 0; i < 50 && !task.isReady(); ++i) {
            QCoreApplication::processEvents();
            time->advanceToNext();
        }
        return test::run(std::move(task));
    }

    std::shared_ptr<VirtualTime> time = std::make_shared<VirtualTime>();
    // Initialised from the clock, so it must stay declared after time.
    double start = time->monotonic();
    QList<HttpTransport::Result> script;
    QList<Sent> sent;
    std::optional<QString> hwid = u"hw-1"_s;
};

}  // namespace

TEST_F(ProfileClientTest, StatusRulesAndAttempts) {
    struct Case {
        const char* name;
        bool ours;
        QList<HttpTransport::Result> script;
        ProfileClient::Result result;
        int requests;
    };
    // A timeout in the transport reaches the user as offline, not as a failure of its own.
    const HttpTransport::Result noResponse = std::unexpected(HttpTransport::Failure::timedOut());
    const QByteArray refusal = R"({"ok":false,"msg":"Подписка закончилась"})";
    // Up to three attempts are made. Missing replies and statuses such as 201 or 500 are tried
    // again, and the last status is reported, with 0 for a missing one. A readable document, a
    // refusal with a message, html from our own host with status 200, and 429 end the fetch at
    // once; the spare document after the 429 would expose a retry. For a foreign host, a 403
    // without a message or a 404 with html is tried again.
    const Case cases[] = {
        {"service document", true, {Answer{document, 200, {}}}, profileOf(document), 1},
        {"refusal",
         true,
         {Answer{refusal, 403, {}}},
         fails(ServerProfile::Failure::refused(u"Подписка закончилась"_s)),
         1},
        {"html from our host",
         true,
         {Answer{"<html>", 200, {}}},
         fails(ServerProfile::Failure::notOurs()),
         1},
        {"404 with a document", true, {Answer{document, 404, {}}}, profileOf(document), 1},
        {"429",
         true,
         {Answer{{}, 429, {}}, Answer{document, 200, {}}},
         fails(ClientFailure::tooManyRequests()),
         1},
        {"201 three times",
         true,
         {Answer{document, 201, {}}, Answer{document, 201, {}}, Answer{document, 201, {}}},
         fails(ClientFailure::server(201)),
         3},
        {"500 then document",
         true,
         {Answer{{}, 500, {}}, Answer{document, 200, {}}},
         profileOf(document),
         2},
        {"not http",
         true,
         {Answer{document, std::nullopt, {}}, Answer{document, std::nullopt, {}},
          Answer{document, std::nullopt, {}}},
         fails(ClientFailure::server(0)),
         3},
        {"no network",
         true,
         {noResponse, noResponse, noResponse},
         fails(ClientFailure::offline()),
         3},
        {"foreign 403 with msg",
         false,
         {Answer{refusal, 403, {}}},
         fails(ServerProfile::Failure::refused(u"Подписка закончилась"_s)),
         1},
        {"foreign 403 without msg",
         false,
         {Answer{R"({"ok":false})", 403, {}}, Answer{{}, 403, {}}, Answer{{}, 403, {}}},
         fails(ClientFailure::server(403)),
         3},
        {"foreign 404 html",
         false,
         {Answer{"<html>", 404, {}}, Answer{"<html>", 404, {}}, Answer{"<html>", 404, {}}},
         fails(ClientFailure::server(404)),
         3},
        {"foreign empty body", false, {Answer{{}, 200, {}}}, fails(ShareKeys::Failure::empty()), 1},
        {"foreign document", false, {Answer{document, 200, {}}}, profileOf(document), 1},
    };
    for (const Case& c : cases) {
        script = c.script;
        sent.clear();
        // The clock runs on from case to case, so the origin for the send times is taken anew.
        start = time->monotonic();
        const ProfileClient::Result result =
            fetch(client(), c.ours ? serviceLink() : foreignLink());
        EXPECT_EQ(result, c.result) << c.name;
        ASSERT_EQ(sent.size(), c.requests) << c.name;
        // Attempts are 1.2 s apart: 0, 1.2 and 2.4 s for three requests.
        for (int i = 0; i < c.requests; ++i) EXPECT_NEAR(sent[i].at, 1.2 * i, 1e-9) << c.name;
    }
}

TEST_F(ProfileClientTest, DescriptionsAreTheRussianTexts) {
    EXPECT_EQ(ProfileClient::Error(ClientFailure::server(201)).errorDescription(),
              u"Сервер ответил ошибкой 201. Попробуй позже."_s);
    EXPECT_EQ(ProfileClient::Error(ClientFailure::offline()).errorDescription(),
              u"Не получилось связаться с сервером. Проверь интернет и попробуй ещё раз."_s);
    EXPECT_EQ(ProfileClient::Error(ClientFailure::tooManyRequests()).errorDescription(),
              u"Слишком много попыток подряд. Подожди минуту."_s);
    // A refusal shows the server's own message unchanged.
    EXPECT_EQ(ProfileClient::Error(ServerProfile::Failure::refused(u"Нет"_s)).errorDescription(),
              u"Нет"_s);
    EXPECT_EQ(ProfileClient::Error(ShareKeys::Failure::noKeys()).errorDescription(),
              u"Здесь нет ключей, которые понимает приложение."_s);
}

TEST_F(ProfileClientTest, ForeignBodyLimitAndLatin1) {
    // Exactly as many bytes as the limit allows. A run of 0xE9 is not valid UTF-8, which forces
    // the Latin-1 reading.
    const QByteArray latin(ProfileClient::subscriptionLimit, char(0xE9));
    script = {Answer{latin, 200, {}}};
    EXPECT_EQ(fetch(client(), foreignLink()),
              ProfileClient::Result(std::unexpected(ShareKeys::Failure::noKeys())));
    EXPECT_EQ(sent.size(), 1);
    // Read as Latin-1 it is a text without keys; it was read, not refused for its size.
    EXPECT_EQ(ProfileClient::read(Answer{latin, 200, {}}, u"provider.test"_s),
              ProfileClient::Result(std::unexpected(ShareKeys::Failure::noKeys())));
    EXPECT_EQ(ProfileClient::read(Answer{"\xE9\xE9 ", 200, {}}, u"provider.test"_s),
              ProfileClient::Result(std::unexpected(ShareKeys::Failure::noKeys())));

    sent.clear();
    // One byte over the limit, the length at which the transport stops reading when a body is too
    // long.
    script = {Answer{QByteArray(ProfileClient::subscriptionLimit + 1, ' '), 200, {}}};
    EXPECT_EQ(fetch(client(), foreignLink()),
              ProfileClient::Result(std::unexpected(ShareKeys::Failure::noKeys())));
    // Asking again would bring the same oversized body, so there is no second attempt.
    EXPECT_EQ(sent.size(), 1);
    // Blank, but too long to be read at all: the size decides first.
    EXPECT_EQ(ProfileClient::read(
                  Answer{QByteArray(ProfileClient::subscriptionLimit, ' '), 200, {}}, u"p.test"_s),
              ProfileClient::Result(std::unexpected(ShareKeys::Failure::empty())));
}

TEST_F(ProfileClientTest, RequestsCarryTheIdentityAndTheRightLimit) {
    // Two errors force three attempts, enough to see the identifier being read anew for each.
    script = {Answer{{}, 500, {}}, Answer{{}, 500, {}}, Answer{document, 200, {}}};
    hwid = u"first"_s;
    // The client and the link are temporaries that end with this statement, so the running task
    // must hold its own copies. The first request goes out during this call and carries the first
    // identifier.
    auto task = client().fetch(foreignLink());
    hwid = u""_s;  // gone before the second attempt
    for (int i = 0; i < 10 && !task.isReady(); ++i) {
        QCoreApplication::processEvents();
        time->advanceToNext();
        // Set only after the clock has let the second attempt go out with the empty identifier;
        // the third one, a pause later, picks this up.
        hwid = u"third"_s;
    }
    ASSERT_TRUE(test::run(std::move(task)).has_value());
    ASSERT_EQ(sent.size(), 3);
    const QNetworkRequest& first = sent[0].request;
    EXPECT_EQ(first.url(), foreignLink().url());
    // Version 6.1.0 is shortened to 6.1, and the build number goes at the end.
    EXPECT_EQ(first.rawHeader("User-Agent"),
              "quelt/1.2 (linux 6.1; Test Box) xray/26.9.9 build/12");
    EXPECT_EQ(first.rawHeader("x-hwid"), "first");
    EXPECT_EQ(first.rawHeader("x-device-model"), "Test Box");
    EXPECT_EQ(first.rawHeader("x-device-os"), "Linux");
    EXPECT_EQ(first.rawHeader("x-ver-os"), "6.1");
    // An empty identifier leaves the header out altogether; it is not sent empty.
    EXPECT_FALSE(sent[1].request.hasRawHeader("x-hwid"));
    EXPECT_EQ(sent[2].request.rawHeader("x-hwid"), "third");
    // A foreign link gets the subscription limit and a service link the document limit, as the
    // second half of this test shows.
    EXPECT_EQ(first.attribute(HttpTransport::bodyLimitAttribute).toLongLong(),
              ProfileClient::subscriptionLimit);

    sent.clear();
    script = {Answer{document, 200, {}}};
    (void)fetch(client(), serviceLink());
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].request.attribute(HttpTransport::bodyLimitAttribute).toLongLong(),
              ProfileClient::documentLimit);
}

TEST_F(ProfileClientTest, ServiceLinksRaceOnlyWithRoads) {
    auto memory = std::make_shared<RoadMemory>(nullptr, u"vesk.road"_s);
    // With direct going first, the host of the first request alone reveals whether the roads were
    // used.
    memory->remember(TwoRoads::Road::direct);
    const TwoRoads roads{memory, 1.0, time};

    script = {Answer{document, 200, {}}};
    (void)fetch(client(), serviceLink());  // no roads: sent as it is
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].request.url(), serviceLink().url());

    sent.clear();
    script = {Answer{document, 200, {}}};
    EXPECT_EQ(fetch(client(roads), serviceLink()), ProfileClient::Result(profileOf(document)));
    ASSERT_EQ(sent.size(), 1);
    // One scripted entry is enough, since direct answers at once and main never has to join.
    EXPECT_EQ(sent[0].request.url().host(), TwoRoads::directHost());
    // The identity headers have to survive the change of host.
    EXPECT_EQ(sent[0].request.rawHeader("x-hwid"), "hw-1");

    sent.clear();
    script = {Answer{document, 200, {}}};
    (void)fetch(client(roads), foreignLink());  // a foreign link never races
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].request.url(), foreignLink().url());
}

TEST_F(ProfileClientTest, CancelledFetchEndsOffline) {
    CancelToken token;
    token.cancel();
    // This reply stays unused, because the scripted transport checks the token before it takes an
    // entry.
    script = {Answer{document, 200, {}}};
    EXPECT_EQ(fetch(client(), foreignLink(), token),
              ProfileClient::Result(std::unexpected(ClientFailure::offline())));
    EXPECT_EQ(sent.size(), 3);  // every attempt fails at once, with no pause
    // The 1.2 s pauses are cut short by the cancelled token, so the clock does not move between
    // attempts.
    for (const Sent& s : sent) EXPECT_DOUBLE_EQ(s.at, 0.0);
}

TEST(ProfileClientLive, LocalServerSeesIdentityAndNoCookie) {
    int calls = 0;
    test::LocalHttpServer server([&calls](const test::LocalHttpServer::Request&) {
        // The first reply is a 500 with a cookie, so the client has to try again while its
        // transport has a cookie it could return.
        if (++calls == 1)
            return test::LocalHttpServer::Reply{500, {{"Set-Cookie", "sid=secret"}}, "busy"};
        return test::LocalHttpServer::Reply{200, {}, document};
    });
    const ProfileClient client = liveClient(
        server,
        ClientIdentity(u"1.2"_s, u"12"_s, u"hw-9"_s, ClientIdentity::Platform::linux, facts()));
    EXPECT_EQ(test::run(client.fetch(foreignLink())), ProfileClient::Result(profileOf(document)));
    ASSERT_EQ(server.requests().size(), 2);
    for (const auto& seen : server.requests()) {
        // The host in the link is replaced by the local server's, but the path arrives as written
        // in the link.
        EXPECT_EQ(seen.target, "/s/abc");
        EXPECT_EQ(seen.headers.value("user-agent"),
                  "quelt/1.2 (linux 6.1; Test Box) xray/26.9.9 build/12");
        EXPECT_EQ(seen.headers.value("x-hwid"), "hw-9");
        EXPECT_EQ(seen.headers.value("x-device-model"), "Test Box");
        EXPECT_EQ(seen.headers.value("x-device-os"), "Linux");
        EXPECT_EQ(seen.headers.value("x-ver-os"), "6.1");
        EXPECT_FALSE(seen.headers.contains("cookie"));
    }
}

TEST(ProfileClientLive, StalledServerIsRetriedThenOffline) {
    // The server accepts each request and never answers, so every attempt ends by the 0.2 s idle
    // timeout of liveClient.
    test::LocalHttpServer server([](const test::LocalHttpServer::Request&) {
        return test::LocalHttpServer::Reply{.stall = true};
    });
    const ProfileClient client = liveClient(
        server, ClientIdentity(u"1"_s, u"1"_s, u""_s, ClientIdentity::Platform::linux, facts()));
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(test::run(client.fetch(foreignLink())),
              ProfileClient::Result(std::unexpected(ClientFailure::offline())));
    EXPECT_EQ(server.requests().size(), 3);
    EXPECT_LT(timer.elapsed(), 30'000);  // three short timeouts, not three of 15 s
}

TEST_F(ProfileClientTest, ForeignSubscriptionBecomesAProfile) {
    // Two keys, one per line, so two entrances are expected below.
    const QByteArray keys = "vless://u@a.test:443?type=ws#One\ntrojan://pw@b.test:443#Two\n";
    struct Case {
        QList<std::pair<QByteArray, QByteArray>> headers;
        QString title;
    };
    // The provider's title header wins; without it the host from the link serves as the title.
    const Case cases[] = {
        {{{"Profile-Title", "Провайдер"}}, u"Провайдер"_s},
        {{}, u"Provider.test"_s},  // the link's host as written
    };
    for (const Case& c : cases) {
        sent.clear();
        // The key list is sent base64-encoded, so the client has to decode it before it can find
        // the keys.
        script = {Answer{keys.toBase64(), 200, c.headers}};
        const ProfileClient::Result result = fetch(client(), foreignLink());
        ASSERT_TRUE(result.has_value()) << qPrintable(result.error().errorDescription());
        EXPECT_EQ(result->title, c.title);
        ASSERT_TRUE(result->foreign.has_value());
        EXPECT_EQ(result->foreign->kind, ServerProfile::Foreign::Kind::subscription);
        EXPECT_EQ(result->entrances.size(), 2);
        EXPECT_EQ(sent.size(), 1);
    }
    // A key that cannot be read is no reason to ask again.
    sent.clear();
    script = {Answer{"vmess://not-base64", 200, {}}};
    // The script holds a single reply, so a retry would end in a network error. Finding a keys
    // error after one request shows that the bad key settled the result.
    const ProfileClient::Result broken = fetch(client(), foreignLink());
    ASSERT_FALSE(broken.has_value());
    EXPECT_NE(broken.error().keysError(), nullptr);
    EXPECT_EQ(sent.size(), 1);
}
