/*
 * Checks how the connect side learns which exit node it goes out through, and how long an exchange
 * takes. A check sends the same request twice: the first answer gives the node, the second is only
 * timed. The reader of a single answer is tested on ready-made results, and the whole check runs
 * either over the real transport against a local server or over a fake sender with virtual time.
 * The environment carries the address, user agent, transport and clock, so a test swaps just the
 * piece it needs.
 */
#include "connection/Whoami.h"

#include "LocalHttpServer.h"
#include "TestSupport.h"

#include "base/VirtualTime.h"

using namespace vesk;
using namespace quelt;
using namespace Qt::StringLiterals;
using Reply = quelt::test::LocalHttpServer::Reply;

namespace {

// Points a check at the local server while keeping the real path, the real transport and the
// system clock. The version 2.5 given here is what the header test later expects to see as
// "quelt/2.5 (linux)".
Whoami::Environment against(const quelt::test::LocalHttpServer& server,
                            double timeout = Whoami::timeout) {
    return Whoami::Environment{
        .url = server.url(QString(Whoami::path)),
        .userAgent = Whoami::userAgent(u"2.5"_s),
        .session =
            [timeout] {
                // The idle timeout is the one knob a test turns: a stalled answer holds the check
                // up for about this long, so a short value keeps such a test quick.
                return HttpTransport::live(
                    HttpTransport::Options{.idleTimeout = timeout, .shareConnections = true});
            },
        .clock = Clock::system(),
    };
}

}  // namespace

// The reader is strict about types: `ok` must be the boolean true and `via` a text, with no
// conversion from 1 or "true". Only status 200 counts, so a 204 or 500 is refused even with a
// perfect body, and so is an answer without a status. An empty `via` still gives a node, which is
// why the expected value tells an empty text from nullopt. Unknown keys such as `extra` are
// ignored.
TEST(Whoami, AcceptsOnlyAnOkAnswerThatNamesANode) {
    struct Case {
        const char* name;
        HttpTransport::Result result;
        std::optional<QString> node;
    };
    using A = HttpTransport::Answer;
    // The two padded bodies sit on either side of the cap. The text around the padding takes 33
    // bytes, 31 before it and 2 after, so maxBody - 33 letters make a body of exactly maxBody, and
    // one letter more makes maxBody + 1, which is refused although its JSON is valid.
    const Case cases[] = {
        {"the answer", A{R"({"ok":true,"via":"de-1","extra":[1]})", 200, {}}, u"de-1"_s},
        {"an empty node is a node", A{R"({"ok":true,"via":""})", 200, {}}, u""_s},
        {"ok false", A{R"({"ok":false,"via":"de-1"})", 200, {}}, std::nullopt},
        {"ok as a number", A{R"({"ok":1,"via":"de-1"})", 200, {}}, std::nullopt},
        {"ok as a text", A{R"({"ok":"true","via":"de-1"})", 200, {}}, std::nullopt},
        {"via a number", A{R"({"ok":true,"via":7})", 200, {}}, std::nullopt},
        {"via missing", A{R"({"ok":true})", 200, {}}, std::nullopt},
        {"not an object", A{R"([{"ok":true,"via":"x"}])", 200, {}}, std::nullopt},
        {"not JSON", A{"<html>", 200, {}}, std::nullopt},
        {"status 204", A{R"({"ok":true,"via":"de-1"})", 204, {}}, std::nullopt},
        {"status 500", A{R"({"ok":true,"via":"de-1"})", 500, {}}, std::nullopt},
        {"no status", A{R"({"ok":true,"via":"de-1"})", std::nullopt, {}}, std::nullopt},
        {"no answer", std::unexpected(HttpTransport::Failure::timedOut()), std::nullopt},
        {"a body just at the cap",
         A{R"({"ok":true,"via":"de-1","pad":")" + QByteArray(Whoami::maxBody - 33, 'x') + "\"}",
           200,
           {}},
         u"de-1"_s},
        {"a body past the cap",
         A{R"({"ok":true,"via":"de-1","pad":")" + QByteArray(Whoami::maxBody - 32, 'x') + "\"}",
           200,
           {}},
         std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(Whoami::node(c.result), c.node) << c.name;
}

// An empty version becomes 0, so the header keeps its form. The standard environment must use
// https and carry no query.
TEST(Whoami, UserAgentNamesTheVersionAndPlatform) {
    EXPECT_EQ(Whoami::userAgent(u"1.4"_s), u"quelt/1.4 (linux)"_s);
    EXPECT_EQ(Whoami::userAgent(u""_s), u"quelt/0 (linux)"_s);
    const auto standard = Whoami::Environment::standard();
    EXPECT_EQ(standard.url.scheme(), u"https"_s);
    EXPECT_EQ(standard.url.path(), u"/api/app/v1/whoami"_s);
    EXPECT_FALSE(standard.url.hasQuery());
}

TEST(Whoami, ChecksTwiceAndSendsOnlyItsUserAgent) {
    quelt::test::LocalHttpServer server([](const auto&) {
        return Reply{200, {}, R"({"ok":true,"via":"nl-2"})"};
    });
    const auto exit = quelt::test::run(Whoami::check(false, against(server)));
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->node, u"nl-2"_s);
    // A local exchange can take less than a millisecond; the time is still at least 1, because 0
    // stands for a time that was not measured.
    EXPECT_GE(exit->ms, 1);
    ASSERT_EQ(server.requests().size(), 2);
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.target, "/api/app/v1/whoami");
        EXPECT_EQ(request.headers.value("user-agent"), "quelt/2.5 (linux)");
        // Neither of the two requests may carry a device header or a cookie.
        for (const char* identity :
             {"x-hwid", "x-device-model", "x-device-os", "x-ver-os", "cookie"})
            EXPECT_FALSE(request.headers.contains(identity)) << identity;
    }
}

// With `anyExit` false the answer "direct" ends the check after one request, since there is no
// accepted node left to time. With it true, "direct" is a node like the others and the second,
// timed exchange follows.
TEST(Whoami, ADirectExitCountsOnlyWhenAnyExitWill) {
    for (const bool anyExit : {false, true}) {
        quelt::test::LocalHttpServer server([](const auto&) {
            return Reply{200, {}, R"({"ok":true,"via":"direct"})"};
        });
        const auto exit = quelt::test::run(Whoami::check(anyExit, against(server)));
        if (anyExit) {
            ASSERT_TRUE(exit.has_value());
            EXPECT_EQ(exit->node, u"direct"_s);
            EXPECT_EQ(server.requests().size(), 2);
        } else {
            EXPECT_EQ(exit, std::nullopt);
            EXPECT_EQ(server.requests().size(), 1);
        }
    }
}

// `anyExit` is true here, so the refusal can come only from the answer itself. The single request
// shows that a failed first exchange is neither repeated nor followed by the timed one.
TEST(Whoami, AFailedFirstExchangeEndsTheCheck) {
    struct Case {
        const char* name;
        Reply reply;
    };
    const Case cases[] = {
        {"no content", Reply{204, {}, R"({"ok":true,"via":"x"})"}},
        {"ok not a boolean", Reply{200, {}, R"({"ok":"yes","via":"x"})"}},
        {"server error", Reply{503, {}, R"({"ok":true,"via":"x"})"}},
    };
    for (const Case& c : cases) {
        quelt::test::LocalHttpServer server([&](const auto&) { return c.reply; });
        EXPECT_EQ(quelt::test::run(Whoami::check(true, against(server))), std::nullopt) << c.name;
        EXPECT_EQ(server.requests().size(), 1) << c.name;
    }
}

TEST(Whoami, AnOversizedAnswerIsNoAnswerAndIsNotReadWhole) {
    // A valid answer padded to a few megabytes: the check refuses it, and
    // the transport stops reading it at the cap.
    const QByteArray huge =
        R"({"ok":true,"via":"de-1","pad":")" + QByteArray(4 << 20, 'x') + R"("})";
    quelt::test::LocalHttpServer server([&](const auto&) { return Reply{200, {}, huge}; });
    std::optional<qsizetype> read;
    Whoami::Environment environment = against(server);
    // Wraps the live sender to note how many body bytes it hands back. `live` is captured by value
    // because the returned sender is used after this function has ended; `read` belongs to the
    // test and outlives the check.
    environment.session = [&read] {
        const HttpTransport::Send live = HttpTransport::live(
            HttpTransport::Options{.idleTimeout = Whoami::timeout, .shareConnections = true});
        return [live, &read](HttpTransport::Request request,
                             CancelToken cancel) -> QCoro::Task<HttpTransport::Result> {
            HttpTransport::Result result = co_await live(std::move(request), cancel);
            // Set only for an answer, not for a transport failure, so the later has_value check
            // also proves that the oversized body came back as a cut answer.
            if (result) read = result->body.size();
            co_return result;
        };
    };
    EXPECT_EQ(quelt::test::run(Whoami::check(true, environment)), std::nullopt);
    EXPECT_EQ(server.requests().size(), 1);
    ASSERT_TRUE(read.has_value());
    // One byte past the cap is enough for the reader to see that the body is too long, so at most
    // maxBody + 1 of the 4 MiB may be read.
    EXPECT_LE(*read, Whoami::maxBody + 1);
}

TEST(Whoami, ASecondExchangeThatStallsKeepsTheNodeWithoutATime) {
    int seen = 0;
    quelt::test::LocalHttpServer server([&](const auto&) {
        // The counter lets the first request through and stalls those after it, so only the timed
        // exchange runs into the 0.3 second timeout.
        if (seen++ == 0) return Reply{200, {}, R"({"ok":true,"via":"fi-1"})"};
        return Reply{.stall = true};
    });
    const auto exit = quelt::test::run(Whoami::check(false, against(server, 0.3)));
    // Losing the second exchange does not lose the node; the time is 0, a value no measured
    // exchange gives.
    EXPECT_EQ(exit, (TunnelExit{u"fi-1"_s, 0}));
}

// Fractions of a millisecond are cut, not rounded: 1.2349 s gives 1234 and 0.0019 s gives 1. What
// would come out as 0, such as 0.0004 s, is raised to 1.
TEST(Whoami, TimesTheSecondExchangeInWholeMillisecondsAtLeastOne) {
    struct Case {
        double seconds;
        int ms;
    };
    const Case cases[] = {{0.0, 1},     {0.0004, 1},    {0.0019, 1},
                          {0.250, 250}, {1.2349, 1234}, {3.0, 3000}};
    for (const Case& c : cases) {
        auto time = std::make_shared<VirtualTime>();
        int sent = 0;
        Whoami::Environment environment{
            .url = QUrl(u"https://connect.test/api/app/v1/whoami"_s),
            .userAgent = u"quelt/1 (linux)"_s,
            .session =
                [&] {
                    return [&](HttpTransport::Request,
                               CancelToken) -> QCoro::Task<HttpTransport::Result> {
                        // Virtual time moves only during the second send, so the result can come
                        // from that exchange alone; a check that timed the first one would report
                        // 1 in each row.
                        if (sent++ == 1) time->advance(c.seconds);
                        co_return HttpTransport::Answer{R"({"ok":true,"via":"se-1"})", 200, {}};
                    };
                },
            .clock = time,
        };
        EXPECT_EQ(quelt::test::run(Whoami::check(false, environment)),
                  (TunnelExit{u"se-1"_s, c.ms}))
            << c.seconds;
    }
}
