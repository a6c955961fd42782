/*
 * Runs the release client without a network or real waiting. A scripted transport takes its
 * outcomes from the front of a list and records each send with its attempt number and virtual
 * time, while the fixture moves that time forward until a call ends. Clients are built anew for
 * most calls, so what carries over between them is the stash folder on disk, the script, the clock
 * and the token held by the fixture. Two tables cover the retry and fallback rules and the request
 * each operation builds; single tests cover conditional requests, tokens, cancelling, decoding,
 * the two roads and image requests.
 */
#include "releases/ReleaseClient.h"

#include "service/RoadMemory.h"

#include "BuildSettings.h"
#include "TestSupport.h"
#include "base/VirtualTime.h"

#include <QDir>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

using namespace quelt;
using namespace Qt::StringLiterals;

namespace {

using Failure = ReleaseClient::Failure;

ClientIdentity testIdentity() {
    // The third value is the install id that the header checks look for in x-hwid.
    return ClientIdentity(u"1.4.0"_s, u"140"_s, u"install-1"_s, ClientIdentity::Platform::linux);
}

// One scripted outcome of a send.
struct Step {
    // An answer carries a status, notHttp carries a body but no status, and the other two end the
    // send without any answer. Status, body and headers matter only for the kinds that bring an
    // answer.
    enum Kind { answer, transportError, notHttp, cancel } kind = answer;
    int status = 200;
    QByteArray body{};
    QList<std::pair<QByteArray, QByteArray>> headers{};
};

// Shares its name with the enumerator, which is scoped inside Step, so Step::answer and
// answer(503) do not clash.
Step answer(int status, QByteArray body = {},
            QList<std::pair<QByteArray, QByteArray>> headers = {}) {
    return {Step::answer, status, std::move(body), std::move(headers)};
}
const Step transportError{Step::transportError};
const Step notHttp{Step::notHttp};
const Step cancelled{Step::cancel};

struct Sent {
    HttpTransport::Request request;
    int attempt;
    double at;  // monotonic seconds
};

// Steps are used up from the front, while sent keeps growing for the whole test. After a first
// call with three sends, the first send of the next call is therefore sent[3].
struct Script {
    QList<Step> steps;
    QList<Sent> sent;
    // Not owned: the fixture holds the clock and sets this pointer before any send, since respond
    // reads it without a check.
    VirtualTime* time = nullptr;
};

// Plays the transport for one send. The arguments are taken by value because a coroutine outlives
// the expression that started it, and the shared pointer keeps the script alive for as long.
QCoro::Task<HttpTransport::Result> respond(std::shared_ptr<Script> script,
                                           HttpTransport::Request request, int attempt,
                                           CancelToken cancel) {
    // Recorded before the cancel check, so a send made with an already cancelled token still
    // counts as a send.
    script->sent.append({request, attempt, script->time->monotonic()});
    if (cancel.isCancelled()) co_return std::unexpected(HttpTransport::Failure::cancelled());
    // An unplanned send gets a 599, since taking from an empty list is not allowed. The extra
    // entry in sent then shows up in the counts.
    const Step step = script->steps.isEmpty() ? answer(599) : script->steps.takeFirst();
    switch (step.kind) {
        case Step::transportError:
            // The client reports this as offline when it is the outcome of the last attempt.
            co_return std::unexpected(HttpTransport::Failure::timedOut());
        case Step::cancel:
            co_return std::unexpected(HttpTransport::Failure::cancelled());
        case Step::notHttp:
            // The missing status reaches the caller as a server failure with status 0.
            co_return HttpTransport::Answer{step.body, std::nullopt, step.headers};
        case Step::answer:
            co_return HttpTransport::Answer{step.body, step.status, step.headers};
    }
    // Reached only if kind matches no case. A coroutine that returns a value must not run off its
    // end.
    co_return std::unexpected(HttpTransport::Failure::failed());
}

// Roads that remember nothing beyond the test.
TwoRoads testRoads(std::shared_ptr<Sleeper> sleeper) {
    // The virtual clock serves as the sleeper, so a wait inside the roads passes only when a test
    // advances time.
    return TwoRoads{std::make_shared<RoadMemory>(nullptr, u"test.road"_s), 1.0, std::move(sleeper)};
}

// Turns the end of a task into a filled optional that a plain loop can watch. The optional is held
// by reference and must outlive the coroutine.
template <typename T>
QCoro::Task<void> storeInto(QCoro::Task<T> task, std::optional<T>& out) {
    out = co_await std::move(task);
}

// The id tells the tests where an answer came from: in most of them 2 is in a seeded stash entry
// and 1 in a scripted answer.
QByteArray todayBody(qint64 id) {
    return R"({"ok":true,"items":[{"id":)" + QByteArray::number(id) +
           R"(,"title_id":1,"at":1800000000}]})";
}

// In virtual seconds. Three attempts go out at 0, 1.2 and 2.4 after the start.
constexpr double pause = 1.2;
// A fixed past moment for seeded entries, so an entry that was rewritten or an answer that is
// fresh differs in savedAt.
const QDateTime storedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);

class ReleasePipeline : public testing::Test {
protected:
    QTemporaryDir temp;
    // One object acts as clock, pause and sleeper for the client and its roads. Sharing it is what
    // makes send times and savedAt agree with the time the test reads.
    std::shared_ptr<VirtualTime> time = std::make_shared<VirtualTime>();
    std::shared_ptr<Script> script = std::make_shared<Script>();
    // Empty means anonymous. It is read through a function rather than copied into the client, so
    // a test can change it between calls, even for a client that already exists.
    std::optional<QString> token;

    // The members above are built before this body runs, so the clock exists by now.
    ReleasePipeline() { script->time = time.get(); }

    // A subfolder that does not exist until something is written, which lets tests tell "nothing
    // stashed" from "never touched". Each call gives a new object over the same folder, so entries
    // pass from one client to the next through the disk.
    ReleaseStash stash() const { return ReleaseStash(temp.filePath(u"releases"_s)); }

    // With false the client gets no stash at all, even if the folder already holds entries.
    ReleaseClient client(bool withStash = true) {
        return ReleaseClient(
            testIdentity(), ReleaseClient::defaultBase(), [this] { return token; },
            withStash ? std::optional<ReleaseStash>(stash()) : std::nullopt, pause, testRoads(time),
            [s = script](HttpTransport::Request r, int attempt, CancelToken c) {
                return respond(s, std::move(r), attempt, std::move(c));
            },
            time, time);
    }

    // Runs a call to its end, moving virtual time over every pause.
    template <typename T>
    T drive(QCoro::Task<T> task) {
        std::optional<T> out;
        // The task starts running here. A call that needs no pause may fill the optional at once,
        // and the loop below then does nothing.
        auto runner = storeInto(std::move(task), out);
        // Each step jumps to the next waiting moment. The loop also ends when nothing is waiting
        // any more, so a call that is stuck shows as a failed check and not as an endless loop.
        while (!out && time->advanceToNext()) {
        }
        EXPECT_TRUE(out) << "the call did not end";
        return std::move(*out);
    }

    QStringList stashFiles() const {
        // Sorted by name, so the result can be compared with a fixed list. A folder that does not
        // exist gives an empty list.
        return QDir(stash().directory()).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    }
};

struct PipelineCase {
    const char* name;
    QList<Step> steps;
    bool stashed;  // a usable entry under "today-anon"
    // Stands for both the number of sends and the number of steps the call should use.
    int sends;
    std::optional<Failure> failure;  // none: an answer
    bool fromStash;
};

class ReleasePipelineTable : public ReleasePipeline,
                             public testing::WithParamInterface<PipelineCase> {};

TEST_P(ReleasePipelineTable, OutcomesSendsPausesAndAnswers) {
    const PipelineCase& c = GetParam();
    // The seeded entry has id 2 and an old time, while the scripted answers have id 1, so the
    // checks at the end can tell the two sources apart.
    if (c.stashed) stash().write(u"today-anon"_s, u"\"s\""_s, todayBody(2), storedAt);
    script->steps = c.steps;
    const double start = time->monotonic();
    const auto result = drive(client().today());

    ASSERT_EQ(script->sent.size(), c.sends) << c.name;
    // Attempts are numbered from 0 and spaced by exactly one pause: the third must leave at start
    // + 2.4. A pause before the first send or a growing pause would fail here.
    for (int i = 0; i < c.sends; ++i) {
        EXPECT_EQ(script->sent[i].attempt, i) << c.name;
        EXPECT_DOUBLE_EQ(script->sent[i].at, start + pause * i) << c.name;
    }
    if (c.failure) {
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), *c.failure) << c.name;
        return;
    }
    // An answer is expected even in cases that end in an error, as long as a stashed entry could
    // stand in for it.
    ASSERT_TRUE(result) << c.name << ": " << result.error().errorDescription().toStdString();
    EXPECT_EQ(result->isFromStash, c.fromStash) << c.name;
    ASSERT_EQ(result->value.size(), 1) << c.name;
    EXPECT_EQ(result->value[0].id, c.fromStash ? 2 : 1) << c.name;
    // A stashed answer keeps the time it was saved. A fresh one has the current virtual time,
    // which still holds after the call because the loop stops moving time once the result is
    // there.
    EXPECT_EQ(result->savedAt, c.fromStash ? storedAt : time->now()) << c.name;
}

// A 500, a 503 or a transport error is retried up to three sends; the other outcomes here end the
// call at once, 600 and a missing status included. The last attempt decides the failure: an error
// followed by two 503 gives server(503), two 503 followed by an error give offline. A usable entry
// replaces each failure tried with one, such as 404, 429 or a bad body, but not a cancel, which
// must reach the caller as it is. A 304 with no entry has nothing to confirm, so it is a bad
// answer.
INSTANTIATE_TEST_SUITE_P(
    Table, ReleasePipelineTable,
    testing::Values(
        PipelineCase{"503, 503, 200",
                     {answer(503), answer(503), answer(200, todayBody(1))},
                     false,
                     3,
                     {},
                     false},
        PipelineCase{"three 503",
                     {answer(503), answer(503), answer(503)},
                     false,
                     3,
                     Failure::server(503),
                     false},
        PipelineCase{
            "three 503, stashed", {answer(503), answer(503), answer(503)}, true, 3, {}, true},
        PipelineCase{
            "500 then 404", {answer(500), answer(404)}, false, 2, Failure::notFound(), false},
        PipelineCase{"301", {answer(301)}, false, 1, Failure::server(301), false},
        PipelineCase{"204", {answer(204)}, false, 1, Failure::server(204), false},
        PipelineCase{"600", {answer(600)}, false, 1, Failure::server(600), false},
        PipelineCase{"not HTTP", {notHttp}, false, 1, Failure::server(0), false},
        PipelineCase{"not HTTP, stashed", {notHttp}, true, 1, {}, true},
        PipelineCase{"ok is 1",
                     {answer(200, R"({"ok":1,"items":[]})")},
                     false,
                     1,
                     Failure::badAnswer(),
                     false},
        PipelineCase{
            "ok is 1, stashed", {answer(200, R"({"ok":1,"items":[]})")}, true, 1, {}, true},
        PipelineCase{
            "ok false", {answer(200, R"({"ok":false})")}, false, 1, Failure::badAnswer(), false},
        PipelineCase{"error, 503, 503",
                     {transportError, answer(503), answer(503)},
                     false,
                     3,
                     Failure::server(503),
                     false},
        PipelineCase{"503, 503, error",
                     {answer(503), answer(503), transportError},
                     false,
                     3,
                     Failure::offline(),
                     false},
        PipelineCase{"three errors, stashed",
                     {transportError, transportError, transportError},
                     true,
                     3,
                     {},
                     true},
        PipelineCase{"404, stashed", {answer(404)}, true, 1, {}, true},
        PipelineCase{"429", {answer(429)}, false, 1, Failure::tooManyRequests(), false},
        PipelineCase{"429, stashed", {answer(429)}, true, 1, {}, true},
        PipelineCase{"304 without an entry", {answer(304)}, false, 1, Failure::badAnswer(), false},
        PipelineCase{"cancelled, stashed", {cancelled}, true, 1, Failure::cancelled(), false}),
    [](const testing::TestParamInfo<PipelineCase>& info) {
        // GoogleTest allows only letters, digits and underscores in these names, and they must be
        // unique. "503, 503, 200" becomes "503503200", so two case names may not differ in
        // punctuation alone.
        std::string name;
        for (const char* p = info.param.name; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
        return name;
    });

TEST_F(ReleasePipeline, ASecondCallIsConditionalAndA304ConfirmsTheEntry) {
    // The header name is in lower case here and mixed case in other tests: the tag must be found
    // either way.
    script->steps = {answer(200, todayBody(1), {{"etag", "\"v1\""}})};
    const auto first = drive(client().today());
    ASSERT_TRUE(first);
    // With an empty stash there is no tag to send, so the first request is unconditional.
    EXPECT_FALSE(script->sent[0].request.request.hasRawHeader("If-None-Match"));
    const auto stored = stash().read(u"today-anon"_s);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->etag, u"\"v1\""_s);
    EXPECT_EQ(stored->savedAt, first->savedAt);

    // Moves the clock so that the time of the confirmation differs from the time of the first
    // answer.
    time->advance(60);
    // This 304 has neither a body nor a tag, so both the value and the tag have to come from the
    // entry.
    script->steps = {answer(304)};
    const auto second = drive(client().today());
    ASSERT_TRUE(second);
    EXPECT_EQ(script->sent[1].request.request.rawHeader("If-None-Match"), QByteArray("\"v1\""));
    EXPECT_FALSE(second->isFromStash);
    EXPECT_EQ(second->value, first->value);
    EXPECT_EQ(second->savedAt, time->now());
    // The whole entry is compared: the tag and body stay as they were and only the time moves to
    // the confirmation.
    EXPECT_EQ(stash().read(u"today-anon"_s),
              (ReleaseStash::Entry{u"\"v1\""_s, time->now(), todayBody(1)}));
}

TEST_F(ReleasePipeline, AnAnswerWithoutTagIsStashedWithoutOne) {
    script->steps = {answer(200, todayBody(1)), answer(200, todayBody(3))};
    ASSERT_TRUE(drive(client().today()));
    EXPECT_EQ(stash().read(u"today-anon"_s)->etag, std::nullopt);
    ASSERT_TRUE(drive(client().today()));
    // An entry exists by now, but without a tag there is nothing to make the request conditional
    // on.
    EXPECT_FALSE(script->sent[1].request.request.hasRawHeader("If-None-Match"));
}

TEST_F(ReleasePipeline, FailuresNeverTouchTheStash) {
    stash().write(u"today-anon"_s, u"t"_s, todayBody(2), storedAt);
    // The status is 200, yet the envelope says no, so this counts as a failure and must not
    // replace the good entry.
    script->steps = {answer(200, R"({"ok":false})")};
    const auto result = drive(client().today());
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->isFromStash);
    // Tag, time and body are all as seeded: serving an entry as a fallback does not renew it the
    // way a 304 does.
    EXPECT_EQ(stash().read(u"today-anon"_s), (ReleaseStash::Entry{u"t"_s, storedAt, todayBody(2)}));
}

TEST_F(ReleasePipeline, WithoutAStashKeyTheStashFolderIsUntouched) {
    // A feed page with a cursor has no stash key. The tag in the 200 is there to show that it is
    // not kept either.
    script->steps = {answer(200, R"({"ok":true,"days":[]})", {{"ETag", "x"}}), answer(304)};
    ASSERT_TRUE(drive(client().feed(5.0, 3)));
    EXPECT_FALSE(QDir(stash().directory()).exists());
    // The second call finds no entry from the first, so its 304 confirms nothing and ends as a bad
    // answer.
    EXPECT_EQ(drive(client().feed(5.0, 3)).error(), Failure::badAnswer());
}

TEST_F(ReleasePipeline, WithAKeyButNoStashNothingIsReadOrWritten) {
    // The entry is written by the fixture, under the very key the call would use, so a client that
    // looked into the folder would find it.
    stash().write(u"today-anon"_s, u"t"_s, todayBody(2), storedAt);
    script->steps = {answer(304)};
    EXPECT_EQ(drive(client(false).today()).error(), Failure::badAnswer());
    EXPECT_FALSE(script->sent[0].request.request.hasRawHeader("If-None-Match"));
}

TEST_F(ReleasePipeline, ATokenSignsTheRequestAndKeepsItsOwnEntries) {
    stash().write(u"today-anon"_s, std::nullopt, todayBody(2), storedAt);
    token = QString();  // an empty token is a token
    // Three failures in a row would bring out a fallback if there were one for this user, so the
    // error shows that the anonymous entry was not used.
    script->steps = {answer(503), answer(503), answer(503)};
    EXPECT_EQ(drive(client().today()).error(),
              Failure::server(503));  // the anonymous entry is not theirs
    // The scheme is sent with nothing after it, whereas a missing token leaves the header out
    // completely.
    EXPECT_EQ(script->sent[0].request.request.rawHeader("Authorization"), QByteArray("Bearer "));

    token = u"secret"_s;
    script->steps = {answer(200, todayBody(1), {{"ETag", "m"}})};
    ASSERT_TRUE(drive(client().today()));
    // The call before took sends 0 to 2, so this is the first send of the signed call that
    // succeeds.
    EXPECT_EQ(script->sent[3].request.request.rawHeader("Authorization"),
              QByteArray("Bearer secret"));
    // Each entry is a pair of files, the body and its metadata. The signed answer was added beside
    // the anonymous entry and did not replace it.
    EXPECT_EQ(stashFiles(), (QStringList{u"today-anon.json"_s, u"today-anon.meta"_s,
                                         u"today-mine.json"_s, u"today-mine.meta"_s}));
    // The token is in no stashed file.
    for (const QString& name : stashFiles()) {
        QFile file(QDir(stash().directory()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains("secret")) << name.toStdString();
    }

    // Back to no token. The 404 must fall back to id 2 from the anonymous pair and not to id 1,
    // which was stashed while signed in.
    token.reset();
    script->steps = {answer(404)};
    const auto anonymous = drive(client().today());
    ASSERT_TRUE(anonymous);
    EXPECT_EQ(anonymous->value[0].id, 2);
    EXPECT_FALSE(script->sent[4].request.request.hasRawHeader("Authorization"));
}

TEST_F(ReleasePipeline, RequestCarriesIdentityTimeoutAndNoBody) {
    script->steps = {answer(200, todayBody(1))};
    ASSERT_TRUE(drive(client().today()));
    const QNetworkRequest& r = script->sent[0].request.request;
    EXPECT_EQ(r.url().toString(),
              u"https://"_s + BuildSettings::connectHost() + u"/api/app/v1/rel/today"_s);
    EXPECT_EQ(script->sent[0].request.method, QByteArray("GET"));
    EXPECT_FALSE(r.hasRawHeader("Content-Type"));
    // In milliseconds.
    EXPECT_EQ(r.transferTimeout(), 15'000);
    // Qt's own cache is bypassed, so the stash and its tag are the one source of conditional
    // requests.
    EXPECT_EQ(r.attribute(QNetworkRequest::CacheLoadControlAttribute).toInt(),
              int(QNetworkRequest::AlwaysNetwork));
    EXPECT_EQ(r.rawHeader("x-hwid"), QByteArray("install-1"));
    EXPECT_EQ(r.rawHeader("x-device-os"), QByteArray("Linux"));
    // For these three only the presence is checked, not the value.
    EXPECT_TRUE(r.hasRawHeader("User-Agent"));
    EXPECT_TRUE(r.hasRawHeader("x-device-model"));
    EXPECT_TRUE(r.hasRawHeader("x-ver-os"));
}

TEST_F(ReleasePipeline, ACancelDuringAPauseEndsAtTheNextSend) {
    CancelToken cancel;
    // The second step would succeed, and there is a stashed entry as well. Neither may hide the
    // cancel.
    script->steps = {answer(503), answer(200, todayBody(1))};
    stash().write(u"today-anon"_s, std::nullopt, todayBody(2), storedAt);
    std::optional<ReleaseClient::Result<QList<ReleaseEvent>>> out;
    // Runs up to the first pause: the 503 has been handled and the retry waits for virtual time,
    // which this test never advances.
    auto runner = storeInto(client().today(cancel), out);
    EXPECT_FALSE(out);
    cancel.cancel();
    // The cancel cuts the pause short, so the result is there with no step of the clock.
    ASSERT_TRUE(out);
    EXPECT_EQ(out->error(), Failure::cancelled());
    // The second send is made with the cancelled token and is recorded before the transport
    // refuses it. A cancel in a pause is thus reported by the next send and not by the pause.
    EXPECT_EQ(script->sent.size(), 2);
}

TEST(ReleaseClientFailure, RussianTexts) {
    EXPECT_EQ(Failure::server(502).errorDescription(),
              u"Сервер ответил ошибкой 502. Попробуй позже."_s);
    EXPECT_EQ(Failure::offline().errorDescription(), u"Проверь интернет и потяни экран вниз."_s);
    EXPECT_EQ(Failure::tooManyRequests().errorDescription(),
              u"Слишком много запросов подряд. Подожди минуту."_s);
    EXPECT_EQ(Failure::badAnswer().errorDescription(),
              u"Сервер ответил непонятно. Попробуй позже."_s);
    EXPECT_EQ(Failure::notFound().errorDescription(), u"Такого здесь нет."_s);
    // A cancel has an empty text, so there is nothing to show the user.
    EXPECT_EQ(Failure::cancelled().errorDescription(), QString());
    // The status takes part in the comparison, so two server failures are equal only with the same
    // code.
    EXPECT_NE(Failure::server(500), Failure::server(502));
}

TEST(ReleaseClientDecode, EnvelopeThenAnswer) {
    // A missing list is read as empty, but a list of the wrong type is refused. The envelope needs
    // the boolean true at the top level of a single object: the string "true", an array around it
    // or text after it all fail.
    EXPECT_TRUE(ReleaseClient::decode<TodayList>(R"({"ok":true})"));
    EXPECT_FALSE(ReleaseClient::decode<TodayList>(R"({"items":[]})"));
    EXPECT_FALSE(ReleaseClient::decode<TodayList>(R"({"ok":"true"})"));
    EXPECT_FALSE(ReleaseClient::decode<TodayList>(R"({"ok":true,"items":{}})"));
    EXPECT_FALSE(ReleaseClient::decode<TodayList>(R"([{"ok":true}])"));
    EXPECT_FALSE(ReleaseClient::decode<TodayList>(R"({"ok":true} trailing)"));
    // The envelope is good here, but a title without its id is not an answer.
    EXPECT_FALSE(ReleaseClient::decode<TitleDetail>(R"({"ok":true})"));
    EXPECT_EQ(ReleaseClient::decode<TitleDetail>(R"({"ok":true,"id":4})")->id, 4);
}

// What each operation hands to the pipeline: the target, the method and the
// stash key (seen in the files a 200 leaves behind).
struct Operation {
    const char* name;
    // Gives a plain bool, so operations with different result types fit into one table.
    std::function<QCoro::Task<bool>(const ReleaseClient&)> call;
    const char* target;    // empty: nothing is sent
    const char* key;       // empty: no stash key
    bool answered = true;  // nothing sent: an empty page at once, or a refusal
};

// Drops the value and the kind of failure and keeps only whether the call succeeded. The task is
// taken by value so that it lives in this coroutine until it ends.
template <typename Task>
QCoro::Task<bool> succeeded(Task task) {
    const auto result = co_await std::move(task);
    co_return result.has_value();
}

class ReleaseEndpoints : public ReleasePipeline, public testing::WithParamInterface<Operation> {};

TEST_P(ReleaseEndpoints, PathQueryAndStashKey) {
    const Operation& op = GetParam();
    // One body serves every operation: each reads the fields it knows, and the fields of the
    // others do no harm.
    script->steps = {answer(200, R"({"ok":true,"days":[],"items":[],"id":1})")};
    const bool ok = drive(op.call(client()));
    // An operation that sends nothing either succeeds with an empty page or is refused, and
    // answered says which. A scripted step left over is no problem, because the script ends with
    // the test.
    if (!*op.target) {
        EXPECT_EQ(ok, op.answered) << op.name;
        EXPECT_TRUE(script->sent.isEmpty()) << op.name;
        return;
    }
    ASSERT_TRUE(ok) << op.name;
    ASSERT_EQ(script->sent.size(), 1) << op.name;
    // Compared in fully encoded form, so the escapes in the table are checked as they go out and
    // not in a decoded display form.
    EXPECT_EQ(script->sent[0].request.request.url().toString(QUrl::FullyEncoded),
              u"https://"_s + BuildSettings::connectHost() + u"/api/app/v1/"_s +
                  QString::fromUtf8(op.target))
        << op.name;
    // The token is unset here, so a key such as "feed-1" leaves "feed-1-anon.json" and
    // "feed-1-anon.meta". Without a key no file may appear.
    const QStringList expected = *op.key ? QStringList{QString::fromUtf8(op.key) + u"-anon.json"_s,
                                                       QString::fromUtf8(op.key) + u"-anon.meta"_s}
                                         : QStringList{};
    EXPECT_EQ(stashFiles(), expected) << op.name;
}

// At namespace scope, so the lambdas in the table can use these two without a capture.
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// Arguments out of range are moved to the nearest bound and still sent: feed days to 1 to 7,
// upcoming days to at most 35. Cursors lose their fraction towards zero, so 987.75 becomes 987,
// -0.5 becomes 0 and -12.9 becomes -12. A cursor also takes the stash key away, as an entry stands
// for the first page. The feed key includes the days, while the upcoming key does not: 60 and 7
// days share "upcoming".
INSTANTIATE_TEST_SUITE_P(
    Table, ReleaseEndpoints,
    testing::Values(
        Operation{"today", [](const ReleaseClient& c) { return succeeded(c.today()); }, "rel/today",
                  "today"},
        Operation{"feed days 0",
                  [](const ReleaseClient& c) { return succeeded(c.feed(std::nullopt, 0)); },
                  "rel/feed?days=1", "feed-1"},
        Operation{"feed days 30",
                  [](const ReleaseClient& c) { return succeeded(c.feed(std::nullopt, 30)); },
                  "rel/feed?days=7", "feed-7"},
        Operation{"feed cursor",
                  [](const ReleaseClient& c) { return succeeded(c.feed(987.75, 3)); },
                  "rel/feed?days=3&before=987", ""},
        Operation{"feed small negative cursor",
                  [](const ReleaseClient& c) { return succeeded(c.feed(-0.5, 3)); },
                  "rel/feed?days=3&before=0", ""},
        Operation{"feed NaN cursor",
                  [](const ReleaseClient& c) { return succeeded(c.feed(nan, 3)); }, "", "", false},
        Operation{"feed infinite cursor",
                  [](const ReleaseClient& c) { return succeeded(c.feed(-inf, 3)); }, "", "", false},
        Operation{"feed huge cursor",
                  [](const ReleaseClient& c) { return succeeded(c.feed(1e19, 3)); }, "", "", false},
        Operation{"upcoming days 60",
                  [](const ReleaseClient& c) { return succeeded(c.upcoming(std::nullopt, 60)); },
                  "rel/upcoming?days=35", "upcoming"},
        Operation{"upcoming days 7",
                  [](const ReleaseClient& c) { return succeeded(c.upcoming(std::nullopt, 7)); },
                  "rel/upcoming?days=7", "upcoming"},
        Operation{"upcoming cursor",
                  [](const ReleaseClient& c) { return succeeded(c.upcoming(-12.9, -4)); },
                  "rel/upcoming?days=1&from=-12", ""},
        Operation{"upcoming NaN cursor",
                  [](const ReleaseClient& c) { return succeeded(c.upcoming(nan, 7)); }, "", "",
                  false},
        Operation{"upcoming no valid ids",
                  [](const ReleaseClient& c) {
                      // None of these ids is valid, so the list is empty after filtering and an
                      // empty page comes back without a request.
                      return succeeded(c.upcoming(QList<qint64>{0, -3, 2147483647}));
                  },
                  "", ""},
        Operation{"upcoming ids",
                  [](const ReleaseClient& c) { return succeeded(c.upcoming(QList<qint64>{4})); },
                  "rel/upcoming", ""},
        Operation{"browse first page",
                  [](const ReleaseClient& c) {
                      // The limit of 100 is cut to 60. The key is made from the kind and the mode.
                      return succeeded(c.browse(BrowseKind::anime, BrowseMode::new_, 0, 100,
                                                std::nullopt, std::nullopt));
                  },
                  "rel/browse?kind=anime&mode=new&offset=0&limit=60", "browse-anime-new"},
        Operation{"browse negative offset",
                  [](const ReleaseClient& c) {
                      // The offset is raised to 0 and the limit to 1. The request asks from the
                      // start, yet there is no stash key, unlike the trailers call with offset -3
                      // further down.
                      return succeeded(c.browse(BrowseKind::all, BrowseMode::pop, -10, 0,
                                                std::nullopt, std::nullopt));
                  },
                  "rel/browse?kind=all&mode=pop&offset=0&limit=1", ""},
        Operation{"browse far offset",
                  [](const ReleaseClient& c) {
                      // The offset is capped at 600, so asking for 1000 repeats the last allowed
                      // position.
                      return succeeded(c.browse(BrowseKind::game, BrowseMode::soon, 1000, 5,
                                                std::nullopt, std::nullopt));
                  },
                  "rel/browse?kind=game&mode=soon&offset=600&limit=5", ""},
        Operation{"browse empty genre",
                  [](const ReleaseClient& c) {
                      // An empty genre is left out of the query, but the call still gets no stash
                      // key.
                      return succeeded(
                          c.browse(BrowseKind::show, BrowseMode::pop, 0, 20, u""_s, std::nullopt));
                  },
                  "rel/browse?kind=show&mode=pop&offset=0&limit=20", ""},
        Operation{"browse genre and years",
                  [](const ReleaseClient& c) {
                      // The genre is escaped as a whole: its + becomes %2B and its & becomes %26,
                      // so neither can change the query around it.
                      return succeeded(c.browse(BrowseKind::movie, BrowseMode::pop, 0, 20,
                                                u"sci+fi & more"_s, YearSpan{2015, 2020}));
                  },
                  "rel/"
                  "browse?kind=movie&mode=pop&offset=0&limit=20&genre=sci%2Bfi%20%26%20more&year="
                  "2015-2020",
                  ""},
        Operation{"browse one year",
                  [](const ReleaseClient& c) {
                      // A span whose ends are equal is sent as a single year, not as "2020-2020".
                      return succeeded(c.browse(BrowseKind::movie, BrowseMode::pop, 0, 20,
                                                std::nullopt, YearSpan{2020, 2020}));
                  },
                  "rel/browse?kind=movie&mode=pop&offset=0&limit=20&year=2020", ""},
        Operation{
            "facets",
            [](const ReleaseClient& c) {
                // Genre and years are sent as for browse, but there is no offset or limit, and no
                // stash key.
                return succeeded(c.facets(BrowseKind::anime, BrowseMode::soon, u"драма"_s,
                                          YearSpan{1990, 1999}));
            },
            "rel/facets?kind=anime&mode=soon&genre=%D0%B4%D1%80%D0%B0%D0%BC%D0%B0&year=1990-1999",
            ""},
        Operation{"search one letter",
                  [](const ReleaseClient& c) { return succeeded(c.search(u"  я \n"_s)); }, "", ""},
        Operation{"search a word",
                  [](const ReleaseClient& c) { return succeeded(c.search(u" \tёж \n"_s)); },
                  "rel/search?q=%D1%91%D0%B6", ""},
        Operation{"search long",
                  [](const ReleaseClient& c) { return succeeded(c.search(QString(100, u'a'))); },
                  "rel/search?q=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                  ""},
        Operation{"title 0", [](const ReleaseClient& c) { return succeeded(c.title(0)); },
                  "rel/title/0", "title-0"},
        Operation{"watch -1", [](const ReleaseClient& c) { return succeeded(c.watch(-1)); },
                  "rel/title/-1/watch", "watch--1"},
        Operation{"trailers from the start",
                  [](const ReleaseClient& c) { return succeeded(c.trailers(-3, 0)); },
                  "rel/trailers?offset=0&limit=1", "trailers"},
        Operation{"trailers further",
                  [](const ReleaseClient& c) { return succeeded(c.trailers(500, 99)); },
                  "rel/trailers?offset=400&limit=40", ""}),
    [](const testing::TestParamInfo<Operation>& info) {
        // Only letters and digits are kept, so "watch -1" becomes "watch1". The names in the table
        // have to stay distinct after that.
        std::string name;
        for (const char* p = info.param.name; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
        return name;
    });

TEST_F(ReleasePipeline, CursorsThatAreNoPositionAreABadAnswer) {
    // 1e19 is beyond the range of a signed 64-bit integer, which ends near 9.22e18, so converting
    // it would be undefined, as it would for NaN and the infinities. These are refused before a
    // request is built.
    for (const double cursor : {nan, inf, -inf, 1e19, -1e19}) {
        EXPECT_EQ(drive(client().feed(cursor, 3)).error(), Failure::badAnswer()) << cursor;
        EXPECT_EQ(drive(client().upcoming(cursor, 7)).error(), Failure::badAnswer()) << cursor;
    }
    EXPECT_TRUE(script->sent.isEmpty());
}

TEST_F(ReleasePipeline, UpcomingByIdsPostsTheSmallest200) {
    QList<qint64> ids;
    // The ids go in from 250 down to 1. Taking the first 200 without sorting would give 250 to 51,
    // so the expected 1 to 200 shows that sorting comes before the cut.
    for (qint64 id = 250; id >= 1; --id) ids.append(id);
    script->steps = {answer(200, R"({"ok":true,"items":[]})")};
    ASSERT_TRUE(drive(client().upcoming(ids)));
    ASSERT_EQ(script->sent.size(), 1);
    const HttpTransport::Request& r = script->sent[0].request;
    EXPECT_EQ(r.method, QByteArray("POST"));
    EXPECT_EQ(r.request.rawHeader("Content-Type"), QByteArray("application/json"));
    QByteArray expected = "{\"ids\":[";
    // Puts a comma before each id except the first, so the body must match byte for byte, without
    // spaces.
    for (int id = 1; id <= 200; ++id) expected += (id > 1 ? "," : "") + QByteArray::number(id);
    EXPECT_EQ(r.body, expected + "]}");
    EXPECT_FALSE(QDir(stash().directory()).exists());
}

TEST_F(ReleasePipeline, EarlyAnswersAreEmptyPagesOfNow) {
    // No ids means nothing to ask about, which is an answer and not a failure.
    const auto page = drive(client().upcoming(QList<qint64>{}));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->value, UpcomingPage{});
    EXPECT_EQ(page->savedAt, time->now());
    EXPECT_FALSE(page->isFromStash);
    // The no-break space and the line separator count as white space and are trimmed. The one
    // letter left is too short for a search.
    const auto search = drive(client().search(u"\u00a0x\u2028"_s));
    ASSERT_TRUE(search);
    EXPECT_EQ(search->value, BrowsePage{});
    EXPECT_TRUE(script->sent.isEmpty());
}

TEST_F(ReleasePipeline, RacingSendsEachRoadThroughTheTransportWithTheSameAttempt) {
    const auto transport = ReleaseClient::racing(
        testRoads(time), [s = script](HttpTransport::Request r, int attempt, CancelToken c) {
            return respond(s, std::move(r), attempt, std::move(c));
        });
    const QUrl url(u"https://"_s + BuildSettings::connectHost() + u"/api/app/v1/rel/today"_s);
    // The racing below depends on this: for a host the roads do not serve there would be one send
    // and no second road.
    ASSERT_TRUE(TwoRoads::applies(url)) << "the connect host is one of the service's hosts";
    HttpTransport::Request request;
    request.request = QNetworkRequest(url);
    // The main road fails at once: the direct road goes out without waiting.
    script->steps = {transportError, answer(200, todayBody(1))};
    std::optional<HttpTransport::Result> out;
    // The attempt number 2 is arbitrary but not 0, so a road that started its own count would be
    // noticed.
    auto runner = storeInto(transport(request, 2, CancelToken::none()), out);
    while (!out && time->advanceToNext()) {
    }
    ASSERT_TRUE(out);
    // The optional says that the race has ended; the value inside says that a road brought an
    // answer.
    ASSERT_TRUE(*out);
    EXPECT_EQ((*out)->status, 200);
    ASSERT_EQ(script->sent.size(), 2);
    EXPECT_EQ(script->sent[0].request.request.url().host(), BuildSettings::connectHost());
    EXPECT_EQ(script->sent[1].request.request.url().host(), TwoRoads::directHost());
    EXPECT_EQ(script->sent[0].attempt, 2);
    EXPECT_EQ(script->sent[1].attempt, 2);

    // A URL the roads do not serve goes out once, unchanged.
    request.request = QNetworkRequest(QUrl(u"https://elsewhere.test/x"_s));
    script->steps = {answer(503)};
    // Clears the first result, so the check below cannot pass on an old answer.
    out.reset();
    auto second = storeInto(transport(request, 1, CancelToken::none()), out);
    // A 503 is still an answer at this level, and it is not sent again: retrying belongs to the
    // client and not to the race. It is there without any step of the clock.
    ASSERT_TRUE(out && *out);
    EXPECT_EQ(script->sent.size(), 3);
    EXPECT_EQ(script->sent[2].request.request.url(), QUrl(u"https://elsewhere.test/x"_s));
}

TEST_F(ReleasePipeline, ImageRequests) {
    const ReleaseClient c = client();
    const QString origin = u"https://"_s + BuildSettings::connectHost();
    // A poster needs a version and a title id above 0; otherwise there is no request to send.
    EXPECT_FALSE(c.posterRequest(7, 0, PosterSize::hero));
    EXPECT_FALSE(c.posterRequest(0, 2, PosterSize::hero));
    const auto poster = c.posterRequest(7, 2, PosterSize::hero);
    ASSERT_TRUE(poster);
    // The version is part of the address, so a new poster has a new cache entry and preferring the
    // cache does not bring back the old picture.
    EXPECT_EQ(poster->url().toString(), origin + u"/relimg/7?w=640&v=2"_s);
    EXPECT_EQ(poster->transferTimeout(), 20'000);
    EXPECT_EQ(poster->attribute(QNetworkRequest::CacheLoadControlAttribute).toInt(),
              int(QNetworkRequest::PreferCache));
    EXPECT_EQ(poster->rawHeader("x-hwid"), QByteArray("install-1"));
    EXPECT_FALSE(poster->hasRawHeader("Authorization"));

    // Shot indexes run from 0 to 9, so 10 and -1 are the first values outside on either side.
    EXPECT_FALSE(c.shotRequest(7, 10, ShotSize::full));
    EXPECT_FALSE(c.shotRequest(7, -1, ShotSize::full));
    const auto shot = c.shotRequest(7, 9, ShotSize::full);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->url().toString(), origin + u"/relshot/7/9?w=1280"_s);
    EXPECT_EQ(shot->transferTimeout(), 25'000);
    // The address of a shot has no version that could change with the picture, and here the
    // network is preferred over the cache.
    EXPECT_EQ(shot->attribute(QNetworkRequest::CacheLoadControlAttribute).toInt(),
              int(QNetworkRequest::PreferNetwork));

    // An id must be 11 characters long, made of ASCII letters, digits, "-" or "_". The first of
    // these has 12 characters; the other two have 11, but one contains a space and the other an
    // accented letter.
    for (const QString& id : {u"abcdefghijkl"_s, u"abcde fghij"_s, u"abcdefghijé"_s})
        EXPECT_FALSE(c.trailerStillRequest(7, id, TrailerStillSize::card)) << id.toStdString();
    EXPECT_FALSE(c.trailerStillRequest(0, u"abcdefghijk"_s, TrailerStillSize::card));
    // Set after the client was built: the token is read for each request, so the next one is
    // signed.
    token = u"t"_s;
    const auto still = c.trailerStillRequest(7, u"a-_defghijk"_s, TrailerStillSize::page);
    ASSERT_TRUE(still);
    EXPECT_EQ(still->url().toString(), origin + u"/relyt/7/a-_defghijk?w=640"_s);
    EXPECT_EQ(still->rawHeader("Authorization"), QByteArray("Bearer t"));
}

}  // namespace
