/*
 * Tests the choice between two hosts for the same request, the main road and the direct road, and
 * the memory of which one worked last. The first tests cover the pure rules: which URLs qualify,
 * how the host is swapped and which responses count as an answer. RaceTest then scripts both roads
 * on virtual time and drives fetch, which lets the roads race, and inTurn, which tries them one
 * after the other. A test starts the task, moves the clock with step() and then collects the
 * result, checking the log of sends and the remembered road.
 */
#include "service/TwoRoads.h"

#include "BuildSettings.h"
#include "TestSupport.h"
#include "Wait.h"
#include "base/VirtualTime.h"
#include "service/RoadMemory.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <map>

using namespace quelt;
using namespace Qt::StringLiterals;
using Road = TwoRoads::Road;
using Answer = HttpTransport::Answer;
using Failure = HttpTransport::Failure;
using Result = HttpTransport::Result;

namespace {

QString ourHost() {
    return u"api."_s + BuildSettings::domains().first();
}
QUrl ourUrl(const QString& path = u"/api/app/v1/setup"_s) {
    return QUrl(u"https://"_s + ourHost() + path);
}

Answer answer(int status, QByteArray body = {}) {
    return Answer{std::move(body), status, {}};
}
// Its body has ok set to true, so isAnswer accepts it and a road returning it can win a race.
const Answer okAnswer = answer(200, R"({"ok":true,"state":"active"})");

HttpTransport::Request requestTo(const QUrl& url) {
    return {QNetworkRequest(url), "GET", {}};
}

}  // namespace

TEST(TwoRoads, AppliesOnlyToOurPlainApiRequests) {
    struct Case {
        QString url;
        bool applies;
    };
    const QString domain = BuildSettings::domains().first();
    const QString cinema = BuildSettings::cinemaHosts().first();
    // A URL qualifies when it is https on the default port and its host is one of our domains or a
    // subdomain. Letter case, user info, query and an explicit :443 do not matter. Cinema hosts,
    // the direct host itself and the whoami path are left out although they are ours.
    const Case cases[] = {
        {u"https://api."_s + domain + u"/x"_s, true},
        {u"HTTPS://API."_s + domain.toUpper() + u"/x"_s, true},
        {u"https://"_s + domain + u":443/x"_s, true},
        {u"https://"_s + domain + u"/x?q=1#f"_s, true},
        {u"https://user:pw@"_s + domain + u"/x"_s, true},
        {u"http://"_s + domain + u"/x"_s, false},
        {u"https://"_s + domain + u":8443/x"_s, false},
        {u"https://"_s + cinema + u"/x"_s, false},
        {u"https://"_s + BuildSettings::directHost() + u"/x"_s, false},
        {u"https://"_s + domain + u"/api/app/v1/whoami"_s, false},
        {u"https://"_s + BuildSettings::mailLoginHosts().first() + u"/api/app/v1/whoami"_s, false},
        {u"https://provider.test/x"_s, false},
        {u"https://evil"_s + domain + u"/x"_s, false},
        {u"https:///x"_s, false},
        {u""_s, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TwoRoads::applies(QUrl(c.url)), c.applies) << qPrintable(c.url);
}

TEST(TwoRoads, DirectUrlChangesOnlyTheHost) {
    const QString domain = BuildSettings::domains().first();
    const QString direct = BuildSettings::directHost();
    struct Case {
        QString url;
        QString onDirect;
    };
    // Path, query, the encoded %2F, fragment, user info and port must survive the swap. The last
    // two rows do not qualify for two roads, so asking for the direct road returns them untouched.
    const Case cases[] = {
        {u"https://api."_s + domain + u"/a/b/?x=1&y=%2F#frag"_s,
         u"https://"_s + direct + u"/a/b/?x=1&y=%2F#frag"_s},
        {u"https://user:pw@"_s + domain + u":443/p"_s,
         u"https://user:pw@"_s + direct + u":443/p"_s},
        {u"https://"_s + domain + u"/"_s, u"https://"_s + direct + u"/"_s},
        {u"https://provider.test/p"_s, u"https://provider.test/p"_s},
        {u"https://"_s + domain + u"/api/app/v1/whoami"_s,
         u"https://"_s + domain + u"/api/app/v1/whoami"_s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TwoRoads::url(QUrl(c.url), Road::direct).toString(), c.onDirect)
            << qPrintable(c.url);
        // On the main road the URL is returned as it was given.
        EXPECT_EQ(TwoRoads::url(QUrl(c.url), Road::main), QUrl(c.url)) << qPrintable(c.url);
    }
    HttpTransport::Request request{QNetworkRequest(QUrl(cases[0].url)), "POST", "{}"};
    request.request.setRawHeader("x-hwid", "h");
    const HttpTransport::Request onDirect = TwoRoads::request(request, Road::direct);
    EXPECT_EQ(onDirect.request.url().host(), direct);
    EXPECT_EQ(onDirect.request.rawHeader("x-hwid"), "h");
    // The count shows that the swap adds no header of its own.
    EXPECT_EQ(onDirect.request.rawHeaderList().size(), 1);
    EXPECT_EQ(onDirect.method, "POST");
    EXPECT_EQ(onDirect.body, "{}");
    // An empty URL must not gain a host.
    EXPECT_EQ(TwoRoads::request(requestTo(QUrl()), Road::direct).request.url(), QUrl());
}

TEST(TwoRoads, IsAnswerTable) {
    struct Case {
        std::optional<int> status;
        QByteArray body;
        bool isAnswer;
    };
    // A 304 counts without a body. A 2xx needs a JSON object whose ok is the boolean true, so the
    // number 1, an array or a bare string fails. The 403 and 429 rows count as answers too, even
    // with ok false, because they are the service's own reply. A 500, a redirect or a missing
    // status is refused even when the body says ok.
    const Case cases[] = {
        {304, "", true},
        {200, R"({"ok": true})", true},
        {204, R"({"ok":true,"x":1})", true},
        {200, R"({"ok": false})", false},
        {200, "<html>", false},
        {200, "[true]", false},
        {200, R"({"ok": 1})", false},
        {200, R"("ok")", false},
        {403, R"({"ok": false, "msg": "нет"})", true},
        {429, R"({"ok": true})", true},
        {404, "<html>not found</html>", false},
        {500, R"({"ok": true})", false},
        {302, R"({"ok": true})", false},
        {101, R"({"ok": true})", false},
        {std::nullopt, R"({"ok": true})", false},
    };
    // A missing status is printed as -1 when a case fails.
    for (const Case& c : cases)
        EXPECT_EQ(TwoRoads::isAnswer(Answer{c.body, c.status, {}}), c.isAnswer)
            << c.status.value_or(-1) << c.body.constData();
}

TEST(RoadMemory, StartsOnDirectOnlyForTheExactText) {
    QTemporaryDir dir;
    struct Case {
        QVariant stored;
        Road road;
    };
    const Case cases[] = {
        {QVariant(), Road::main},
        {QVariant(u"direct"_s), Road::direct},
        {QVariant(u"main"_s), Road::main},
        {QVariant(u"DIRECT"_s), Road::main},
        {QVariant(u"direct "_s), Road::main},
        {QVariant(true), Road::main},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own file (0.ini, 1.ini and so on), so no stored value reaches the
        // next case.
        auto store = std::make_shared<QSettings>(dir.filePath(QString::number(n++) + u".ini"_s),
                                                 QSettings::IniFormat);
        // An invalid variant stands for a key that was never written, so it is skipped instead of
        // stored.
        if (c.stored.isValid()) store->setValue(u"vesk.road"_s, c.stored);
        EXPECT_EQ(RoadMemory(store, u"vesk.road"_s).road(), c.road)
            << qPrintable(c.stored.toString());
    }
    // Without a store there is nothing to read, and the main road is the default.
    EXPECT_EQ(RoadMemory(nullptr, u"vesk.road"_s).road(), Road::main);
}

TEST(RoadMemory, WritesOnlyAChange) {
    QTemporaryDir dir;
    auto store = std::make_shared<QSettings>(dir.filePath(u"s.ini"_s), QSettings::IniFormat);
    RoadMemory memory(store, u"vesk.road"_s);
    // Main is already the current road, so the key must stay absent.
    memory.remember(Road::main);
    EXPECT_FALSE(store->contains(u"vesk.road"_s));
    memory.remember(Road::direct);
    EXPECT_EQ(store->value(u"vesk.road"_s), QVariant(u"direct"_s));
    EXPECT_EQ(RoadMemory(store, u"vesk.road"_s).road(), Road::direct);
    // Removing the key behind the object's back makes a repeated write visible. The object still
    // holds direct, so it compares with its own value and not with the store.
    store->remove(u"vesk.road"_s);
    memory.remember(Road::direct);  // already current: nothing written
    EXPECT_FALSE(store->contains(u"vesk.road"_s));
    // Going back to main writes the text; the key is not merely removed.
    memory.remember(Road::main);
    EXPECT_EQ(store->value(u"vesk.road"_s), QVariant(u"main"_s));

    // Without a store the choice still lasts as long as the object does.
    RoadMemory volatileMemory(nullptr, u"vesk.road"_s);
    volatileMemory.remember(Road::direct);
    EXPECT_EQ(volatileMemory.road(), Road::direct);
}

namespace {

// Scripted roads on virtual time: each host answers after its delay, and
// every send is logged with the virtual second it began.
class RaceTest : public ::testing::Test {
protected:
    // A road that a test leaves unscripted fails at once.
    struct Script {
        double delay = 0;
        Result result = std::unexpected(Failure::failed());
    };
    struct Sent {
        double at;
        Road road;
        bool cancelled = false;
        bool ended = false;
    };

    // The 1.0 is the head start in seconds that the first road gets before the second joins. Send
    // times are logged relative to start, so the clock's own origin does not matter.
    void SetUp() override {
        store = std::make_shared<QSettings>(dir.filePath(u"defaults.ini"_s), QSettings::IniFormat);
        roads = TwoRoads{std::make_shared<RoadMemory>(store, u"vesk.road"_s), 1.0, time};
        start = time->monotonic();
    }

    HttpTransport::Send send() {
        // The lambda is no coroutine itself; it returns the task of a member coroutine, whose
        // frame holds copies of the request and token. The fixture must outlive the race, as both
        // use it through this.
        return [this](HttpTransport::Request request, CancelToken token) {
            return sendScripted(request, token);
        };
    }

    QCoro::Task<Result> sendScripted(HttpTransport::Request request, CancelToken token) {
        // Anything not addressed to the direct host is logged as main, foreign and empty URLs
        // included.
        const Road road =
            request.request.url().host() == TwoRoads::directHost() ? Road::direct : Road::main;
        // An index is kept and not a reference, because the other road may append to the list
        // during the wait and move its elements.
        const qsizetype index = sent.size();
        sent.append(Sent{time->monotonic() - start, road});
        // Copied before the wait, so changing a road's script later does not affect a request in
        // flight.
        const Script script = road == Road::main ? mainRoad : directRoad;
        bool full = !token.isCancelled();
        // The sleep yields false when the token cut it short. Without a delay the coroutine does
        // not suspend, and only the token's state on entry counts.
        if (script.delay > 0) full = co_await time->sleep(script.delay, token);
        // Set for cancelled requests too, so a test can prove that a loser really finished and was
        // not just abandoned.
        sent[index].ended = true;
        if (!full) {
            sent[index].cancelled = true;
            co_return std::unexpected(Failure::cancelled());
        }
        co_return script.result;
    }

    // Moves virtual time and lets the race see what happened.
    void step(double seconds) {
        // Settling comes second, so that coroutines woken by the clock have run before the test
        // looks. A request started during a step begins its delay only then, which is why two
        // roads of 0.1 s in a row need two steps.
        time->advance(seconds);
        test::settle();
    }

    QTemporaryDir dir;
    std::shared_ptr<QSettings> store;
    std::shared_ptr<VirtualTime> time = std::make_shared<VirtualTime>();
    TwoRoads roads;
    double start = 0;
    Script mainRoad;
    Script directRoad;
    // Clear this only between races, because a request in flight still writes to its own index.
    QList<Sent> sent;
};

}  // namespace

TEST_F(RaceTest, RememberedRoadAnsweringInTimeRacesAlone) {
    mainRoad = {0.3, okAnswer};
    auto race = roads.fetch(requestTo(ourUrl()), send());
    step(0.3);
    // Takes the clock to 1.3 s, past the end of the head start, where a leftover timer would send
    // on the direct road.
    step(1.0);
    const Result result = test::run(std::move(race));
    EXPECT_EQ(result, Result(okAnswer));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].road, Road::main);
    // The winner was already the current road, so nothing is written.
    EXPECT_FALSE(store->contains(u"vesk.road"_s));
    EXPECT_EQ(time->sleepers(), 0u);  // the head start ended with the race
}

TEST_F(RaceTest, QuickFailureBringsTheSecondRoadInAtOnce) {
    mainRoad = {0.2, std::unexpected(Failure::failed(1))};
    directRoad = {2.0, okAnswer};
    auto race = roads.fetch(requestTo(ourUrl()), send());
    // Main fails at 0.2 s, and direct must start at that moment instead of at 1.0 s.
    step(0.2);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_NEAR(sent[1].at, 0.2, 1e-9);
    EXPECT_EQ(sent[1].road, Road::direct);
    step(0.8);  // the head start ends: no third request
    EXPECT_EQ(sent.size(), 2);
    // Reaches 0.2 + 0.8 + 1.2 = 2.2 s, which is when direct answers after its 2.0 s.
    step(1.2);
    EXPECT_EQ(test::run(std::move(race)), Result(okAnswer));
    EXPECT_EQ(store->value(u"vesk.road"_s), QVariant(u"direct"_s));
}

TEST_F(RaceTest, SlowRoadGetsCompanyAfterTheHeadStartAndLosesToIt) {
    mainRoad = {5.0, okAnswer};
    directRoad = {0.5, okAnswer};
    auto race = roads.fetch(requestTo(ourUrl()), send());
    // Brackets the boundary: at 0.999 s main is still alone, and the next millisecond brings
    // direct in.
    step(0.999);
    EXPECT_EQ(sent.size(), 1);
    step(0.001);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_NEAR(sent[1].at, 1.0, 1e-9);
    // Direct answers at 1.0 + 0.5 = 1.5 s, while main would need until 5.0 s.
    step(0.5);
    EXPECT_EQ(test::run(std::move(race)), Result(okAnswer));
    EXPECT_TRUE(sent[0].cancelled);  // the loser was cancelled, and had ended
    EXPECT_TRUE(sent[0].ended);
    EXPECT_EQ(time->sleepers(), 0u);
    EXPECT_EQ(roads.memory->road(), Road::direct);

    // The next race starts on the remembered direct road.
    sent.clear();
    auto next = roads.fetch(requestTo(ourUrl()), send());
    // The first send happens inside fetch itself, before any time has passed.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].road, Road::direct);
    // Direct answers after half of its head start, so main is not asked at all.
    step(0.5);
    EXPECT_EQ(test::run(std::move(next)), Result(okAnswer));
    EXPECT_EQ(sent.size(), 1);
}

TEST_F(RaceTest, BothFailingGivesTheMainRoadsError) {
    // Runs with either road going first, since the error returned must not depend on the order.
    // The codes 1 and 2 tell the two errors apart.
    for (const Road remembered : {Road::main, Road::direct}) {
        roads.memory->remember(remembered);
        sent.clear();
        mainRoad = {0.1, std::unexpected(Failure::failed(1))};
        directRoad = {0.1, std::unexpected(Failure::failed(2))};
        auto race = roads.fetch(requestTo(ourUrl()), send());
        step(0.1);
        step(0.1);
        EXPECT_EQ(test::run(std::move(race)), Result(std::unexpected(Failure::failed(1))));
        EXPECT_EQ(sent.size(), 2);
        EXPECT_EQ(roads.memory->road(), remembered);  // a failure changes nothing
    }
}

TEST_F(RaceTest, RefusedMainAnswerReachesTheCaller) {
    // A 500 is no accepted answer, so direct gets its turn. When that fails as well, the caller
    // sees what main really said and not the timeout of direct.
    mainRoad = {0.1, answer(500, R"({"ok":true})")};
    directRoad = {0.1, std::unexpected(Failure::timedOut())};
    auto race = roads.fetch(requestTo(ourUrl()), send());
    step(0.1);
    step(0.1);
    EXPECT_EQ(test::run(std::move(race)), Result(answer(500, R"({"ok":true})")));
}

TEST_F(RaceTest, DirectAnswerIsNeverHandedBackUnaccepted) {
    roads.memory->remember(Road::direct);
    // Direct goes first and its 500 is in hand before main replies, yet main's 404 is the one
    // returned, though it is not an accepted answer either.
    directRoad = {0.1, answer(500)};
    mainRoad = {0.1, answer(404, "<html>")};
    auto race = roads.fetch(requestTo(ourUrl()), send());
    step(0.1);
    step(0.1);
    EXPECT_EQ(test::run(std::move(race)), Result(answer(404, "<html>")));
}

TEST_F(RaceTest, CancelDuringTheHeadStartEndsWithCancellation) {
    mainRoad = {5.0, okAnswer};
    CancelToken token;
    auto race = roads.fetch(requestTo(ourUrl()), send(), token);
    step(0.5);
    token.cancel();
    test::settle();
    // Moves on to 1.5 s, beyond the point where direct would have joined; the single send checked
    // below shows that the cancelled race stays quiet.
    step(1.0);
    EXPECT_EQ(test::run(std::move(race)), Result(std::unexpected(Failure::cancelled())));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].cancelled);
    EXPECT_EQ(time->sleepers(), 0u);
}

TEST_F(RaceTest, RequestsThatDoNotApplyGoOnceUnchanged) {
    mainRoad = {0.0, answer(500)};
    // With direct remembered, a request wrongly sent through the race would show up on the direct
    // host.
    roads.memory->remember(Road::direct);
    for (const QUrl& url :
         {QUrl(u"https://provider.test/sub"_s), ourUrl(u"/api/app/v1/whoami"_s), QUrl()}) {
        sent.clear();
        auto race = roads.fetch(requestTo(url), send());
        test::settle();
        // The 500 is passed on as it came, with no acceptance check and no second try.
        EXPECT_EQ(test::run(std::move(race)), Result(answer(500))) << qPrintable(url.toString());
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].road, Road::main);
    }
    EXPECT_EQ(roads.memory->road(), Road::direct);
}

TEST_F(RaceTest, InTurnTriesTheOtherRoadOnlyWithoutAReply) {
    struct Case {
        Script main, direct;
        Result result;
        int sends;
        Road remembered;
    };
    // A 404 counts as a reply and ends the matter, while a 503, a failure or a timeout sends the
    // request on to direct. A usable reply from direct is returned and remembered, and the 403
    // counts as one. If direct gives a 500 or a failure, main's own result is returned and the
    // memory stays.
    const Case cases[] = {
        {{0, answer(404)}, {0, okAnswer}, answer(404), 1, Road::main},
        {{0, answer(503)}, {0, okAnswer}, okAnswer, 2, Road::direct},
        {{0, answer(503)}, {0, std::unexpected(Failure::failed(2))}, answer(503), 2, Road::main},
        {{0, std::unexpected(Failure::failed(1))},
         {0, answer(500)},
         std::unexpected(Failure::failed(1)),
         2,
         Road::main},
        {{0, std::unexpected(Failure::timedOut())}, {0, answer(403)}, answer(403), 2, Road::direct},
    };
    for (const Case& c : cases) {
        // The case before may have left direct in the memory, so every case starts from main
        // again.
        roads.memory->remember(Road::main);
        sent.clear();
        mainRoad = c.main;
        directRoad = c.direct;
        auto task = roads.inTurn(requestTo(ourUrl()), send());
        test::settle();
        EXPECT_EQ(test::run(std::move(task)), c.result);
        EXPECT_EQ(sent.size(), c.sends);
        EXPECT_EQ(roads.memory->road(), c.remembered);
    }
}

TEST_F(RaceTest, InTurnStopsWhenCancelled) {
    mainRoad = {1.0, answer(503)};
    CancelToken token;
    auto task = roads.inTurn(requestTo(ourUrl()), send(), token);
    // The clock never moves, so main's 503 never arrives; the cancellation alone ends the wait,
    // and it must not be taken as a reason to try direct.
    token.cancel();
    test::settle();
    EXPECT_EQ(test::run(std::move(task)), Result(std::unexpected(Failure::cancelled())));
    EXPECT_EQ(sent.size(), 1);
}
