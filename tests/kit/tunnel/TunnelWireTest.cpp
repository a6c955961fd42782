/*
 * Checks the line protocol between the tunnel service and the application: requests, answers and
 * status events as JSON objects, one to a line. Most tests send a record through overTheWire(),
 * which writes and reparses it, then compare what the matching reader returns. Others compare
 * against literal members and bytes, since a round trip would still pass if writer and reader
 * changed together. The rest feed malformed objects to the readers and check that the refusal
 * names the offending member by its path.
 */
#include "tunnel/TunnelWire.h"

#include "TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

using namespace quelt;
using namespace Qt::StringLiterals;
namespace Wire = quelt::TunnelWire;

namespace {

// What the other side reads of a line the first side wrote.
QJsonObject overTheWire(const QJsonObject& object) {
    // Text inside the object may hold line breaks or quotes; JSON escaping has to keep them from
    // ending the line early.
    const QByteArray line = Wire::line(object);
    EXPECT_TRUE(line.endsWith('\n'));
    EXPECT_EQ(line.count('\n'), 1) << "a line must not break inside";
    // A line that cannot be parsed becomes an object with one foreign member, so the caller's own
    // comparisons fail instead of an empty optional being dereferenced.
    return Wire::objectOf(line).value_or(QJsonObject{{u"unreadable"_s, true}});
}

// The member a read refused; empty when it was read.
template <typename T>
QString refusedMember(const std::expected<T, Wire::Refused>& read) {
    // Wire::Refused converts to the member's path, such as "settings.enabled", so the tables below
    // can compare plain text.
    return read ? QString() : read.error();
}

}  // namespace

TEST(TunnelWireTest, EveryOperationComesBackAsItself) {
    // Walks the enumeration itself, so an operation added to allCases is covered without touching
    // this test.
    for (Wire::Operation operation : quelt::allCases<Wire::Operation>())
        EXPECT_EQ(Wire::operationOf(overTheWire(Wire::request(operation))), operation)
            << quelt::rawValue(operation).toStdString();
}

// The fully filled record shared by the tests below. Its description holds a dash, quotation marks
// and Cyrillic, so a slip in UTF-8 handling shows up as an inequality.
const Wire::Settings keptOn{true,
                            u"app.quelt.mac.tunnel"_s,
                            u"Vesk"_s,
                            true,
                            u"Vesk — «туннель»"_s,
                            true,
                            true,
                            {Wire::Settings::OnDemandRule::connect}};

TEST(TunnelWireTest, RequestsCarryTheirRecordsAcross) {
    const QJsonObject saved = overTheWire(Wire::saveRequest(keptOn));
    EXPECT_EQ(Wire::operationOf(saved), Wire::Operation::save);
    // The reader returns std::expected, which equals a plain record only when it holds a value; a
    // refusal therefore fails here too.
    EXPECT_EQ(Wire::settingsOf(saved), keptOn);
    EXPECT_EQ(Wire::settingsOf(overTheWire(Wire::saveRequest({}))), Wire::Settings{});

    // The second and third options differ in pinned and games: an empty text has to come back as
    // an empty text, not as an absent member.
    for (const Wire::StartOptions& options :
         {Wire::StartOptions{u"{\"inbounds\":[]}"_s, u"de-1"_s, u"1"_s},
          Wire::StartOptions{u"{}"_s, u""_s, u"0"_s},
          Wire::StartOptions{u"{}"_s, std::nullopt, std::nullopt}}) {
        const QJsonObject started = overTheWire(Wire::startRequest(options));
        EXPECT_EQ(Wire::operationOf(started), Wire::Operation::start);
        EXPECT_EQ(Wire::optionsOf(started), options);
    }

    // The message is itself JSON but travels as a string, so its quotes are escaped on the way out
    // and restored on the way in.
    const QJsonObject asked = overTheWire(Wire::messageRequest("{\"ask\":\"observatory\"}"));
    EXPECT_EQ(Wire::dataOf(asked), u"{\"ask\":\"observatory\"}"_s);
}

TEST(TunnelWireTest, AnswersCarryTheirRecordsAcross) {
    // The empty list matters as much as the full one: nothing saved is an accepted answer with an
    // empty array, not a refusal.
    for (const QList<Wire::Settings>& kept : {QList<Wire::Settings>{}, QList{keptOn}}) {
        const QJsonObject answer = overTheWire(Wire::loadAnswer(kept));
        EXPECT_TRUE(Wire::isAccepted(answer));
        EXPECT_EQ(Wire::configurationsOf(answer), kept);
    }
    EXPECT_EQ(Wire::answerDataOf(overTheWire(Wire::dataAnswer(u"{\"a\":1}"_s))), u"{\"a\":1}"_s);
}

// A service and an application of different builds meet during an update:
// the records keep the members and shapes both have always spoken.
TEST(TunnelWireTest, TheRecordsKeepTheirShapeOnTheWire) {
    // Parsed into an object before comparing, so the order of members here is free, but a renamed,
    // missing or additional one fails.
    const QJsonObject settings =
        QJsonDocument::fromJson(R"({"tunnelProvider":true,"providerBundleIdentifier":)"
                                R"("app.quelt.mac.tunnel","serverAddress":"Vesk",)"
                                R"("disconnectOnSleep":true,"localizedDescription":)"
                                R"("Vesk — «туннель»","enabled":true,"onDemandEnabled":true,)"
                                R"("onDemandRules":["connect"]})")
            .object();
    EXPECT_EQ(Wire::saveRequest(keptOn).value(u"settings"), settings);
    EXPECT_EQ(Wire::loadAnswer({keptOn}).value(u"configurations"), QJsonArray{settings});
    // All three options are strings on the wire, games included: "0" rather than the number 0 or
    // false.
    EXPECT_EQ(Wire::startRequest({u"{}"_s, u"k-1"_s, u"0"_s}).value(u"options"),
              (QJsonObject{{u"config"_s, u"{}"_s}, {u"pinned"_s, u"k-1"_s}, {u"games"_s, u"0"_s}}));
    EXPECT_EQ(Wire::dataAnswer(u"x"_s), (QJsonObject{{u"ok"_s, true}, {u"data"_s, u"x"_s}}));
}

// Every answer the service writes is the line the application has always
// read: the same members, the same values, the date null when none.
TEST(TunnelWireTest, AnswersKeepTheirBytesOnTheWire) {
    // Larger than 32 bits can hold, so it also shows that the number is written in full digits and
    // not in exponent form.
    const qint64 at = 1'765'000'000'123;
    // QJsonObject keeps its keys sorted, which is why the members stand in alphabetical order
    // whatever order the writers insert them in. Absence is written in two ways: an unknown build
    // is left out, while a missing connectedDate is an explicit null. A date given with the
    // connecting status is dropped to null as well. Status events carry "event" where answers
    // carry "ok".
    const struct {
        QJsonObject answer;
        QByteArray line;
    } answers[] = {
        {Wire::accepted(), "{\"ok\":true}\n"},
        {Wire::versionAnswer(std::nullopt), "{\"ok\":true,\"version\":2}\n"},
        {Wire::versionAnswer(u"ab12"_s), "{\"build\":\"ab12\",\"ok\":true,\"version\":2}\n"},
        {Wire::statusAnswer({Wire::Status::connected, at}),
         "{\"connectedDate\":1765000000123,\"ok\":true,\"status\":3}\n"},
        {Wire::statusAnswer({Wire::Status::connecting, at}),
         "{\"connectedDate\":null,\"ok\":true,\"status\":2}\n"},
        {Wire::statusEvent({Wire::Status::disconnected, std::nullopt}),
         "{\"connectedDate\":null,\"event\":\"status\",\"status\":1}\n"},
        {Wire::dataAnswer(u"{\"a\":1}"_s), "{\"data\":\"{\\\"a\\\":1}\",\"ok\":true}\n"},
        {Wire::loadAnswer({}), "{\"configurations\":[],\"ok\":true}\n"},
        {Wire::refusal(Wire::ErrorCode::notAllowed, u"Нет."_s),
         "{\"error\":{\"code\":4,\"description\":\"Нет.\",\"domain\":"
         "\"VeskTunnelErrorDomain\"},\"ok\":false}\n"},
    };
    for (const auto& c : answers) EXPECT_EQ(Wire::line(c.answer), c.line) << c.line.toStdString();
}

// Every record an answer carries comes back as itself.
TEST(TunnelWireTest, EveryAnswerRecordComesBackAsItself) {
    const auto across = [](const auto& record) {
        using Record = std::decay_t<decltype(record)>;
        EXPECT_EQ(Wire::answerOf<Record>(overTheWire(Wire::answer(record))), record);
    };
    across(Wire::VersionReport{Wire::protocolVersion, std::nullopt});
    // A version other than protocolVersion must come through unchanged: reading reports what the
    // other side said and does not judge it.
    across(Wire::VersionReport{7, u"ab12"_s});
    across(Wire::LoadAnswer{});
    across(Wire::LoadAnswer{{keptOn, Wire::Settings{}}});
    across(Wire::StatusReport{Wire::Status::connected, 1'765'000'000'123});
    across(Wire::StatusReport{Wire::Status::disconnected, std::nullopt});
    // Built from a bare number to show that the reader hands the status value on as it came.
    across(Wire::StatusReport{Wire::Status(9), std::nullopt});
    // No date is given here because the writer would drop it for this status and the records would
    // then differ.
    across(Wire::StatusReport{Wire::Status::connecting, std::nullopt, u"Сеть задержана."_s});
    across(Wire::DataAnswer{u"{\"observatory\":[]}"_s});
    across(Wire::DataAnswer{});
    // The domain is not passed in: refusal() fills it in and turns the error code into its number,
    // here 12.
    EXPECT_EQ(Wire::answerOf<Wire::RefusalAnswer>(
                  overTheWire(Wire::refusal(Wire::ErrorCode::unsafeCore, u"Ядро небезопасно."_s))),
              (Wire::RefusalAnswer{{u"VeskTunnelErrorDomain"_s, 12, u"Ядро небезопасно."_s}}));
}

// An answer whose record misses a member, or holds one of another type, is
// refused by the member's name.
TEST(TunnelWireTest, AnAnswerWithAMissingOrMistypedMemberIsRefusedByName) {
    const QJsonObject error{{u"domain"_s, u"VeskTunnelErrorDomain"_s},
                            {u"code"_s, 3},
                            {u"description"_s, u"Нет ядра."_s}};
    // Works on a copy of the valid error, so each case has exactly one faulty member. Undefined
    // stands for removing the key; another value replaces what was there.
    const auto errorWith = [&](QStringView key, const QJsonValue& value) {
        QJsonObject out = error;
        if (value.isUndefined())
            out.remove(key);
        else
            out.insert(key, value);
        return QJsonObject{{u"ok"_s, false}, {u"error"_s, out}};
    };
    // Covers absent members as well as wrong types. A fraction such as 1.5 is no version even
    // though JSON has a single number type, and "3" as text is no status. Members inside the error
    // object are named with their parent, as in "error.code".
    const struct {
        QString refused;
        const char* member;
    } cases[] = {
        {refusedMember(Wire::answerOf<Wire::VersionReport>({{u"ok"_s, true}})), "version"},
        {refusedMember(Wire::answerOf<Wire::VersionReport>({{u"version"_s, 1.5}})), "version"},
        {refusedMember(Wire::answerOf<Wire::VersionReport>({{u"version"_s, u"1"_s}})), "version"},
        {refusedMember(Wire::answerOf<Wire::StatusReport>({{u"status"_s, u"3"_s}})), "status"},
        {refusedMember(Wire::answerOf<Wire::StatusReport>({{u"connectedDate"_s, 5}})), "status"},
        {refusedMember(Wire::answerOf<Wire::StatusReport>(
             {{u"status"_s, 3}, {u"connectedDate"_s, u"today"_s}})),
         "connectedDate"},
        {refusedMember(Wire::answerOf<Wire::DataAnswer>({{u"ok"_s, true}, {u"data"_s, 1}})),
         "data"},
        {refusedMember(Wire::answerOf<Wire::LoadAnswer>({{u"ok"_s, true}})), "configurations"},
        {refusedMember(Wire::answerOf<Wire::RefusalAnswer>({{u"ok"_s, false}})), "error"},
        {refusedMember(Wire::answerOf<Wire::RefusalAnswer>(errorWith(u"domain", 1))),
         "error.domain"},
        {refusedMember(Wire::answerOf<Wire::RefusalAnswer>(errorWith(u"code", u"3"_s))),
         "error.code"},
        {refusedMember(
             Wire::answerOf<Wire::RefusalAnswer>(errorWith(u"description", QJsonValue::Undefined))),
         "error.description"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.refused, QString::fromLatin1(c.member)) << c.member;
    // What a reader of one answer asks for is nothing then.
    EXPECT_FALSE(Wire::versionOf({{u"version"_s, 1.5}}).has_value());
    // These two readers return an optional, so the member's name is lost and only the absence is
    // left to check.
    EXPECT_EQ(Wire::refusalOf(errorWith(u"description", QJsonValue::Undefined)), std::nullopt);
    EXPECT_EQ(Wire::answerDataOf({{u"ok"_s, true}, {u"data"_s, 1}}), std::nullopt);
}

// A build is the SHA-256 of the program file's bytes, in lower-case hex.
TEST(TunnelWireTest, AProgramsBuildIsTheHashOfItsFile) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile program(folder.filePath(u"vesk-tunneld"_s));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("abc");
    // QFile buffers its writes; closing flushes them, so the hash below covers all three bytes.
    program.close();
    EXPECT_EQ(Wire::programBuild(program.fileName()),
              u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"_s);
    // No build is reported for a file that does not exist, nor for a folder, which has no bytes to
    // hash.
    EXPECT_EQ(Wire::programBuild(folder.filePath(u"missing"_s)), std::nullopt);
    EXPECT_EQ(Wire::programBuild(folder.path()), std::nullopt);
}

// The service's account of itself is read as strictly as any record: an
// older service leaves the build out, and that is all it may do.
TEST(TunnelWireTest, AVersionAnswerIsReadStrictly) {
    // A null build reads the same as an absent one, and the unknown member "later" is ignored,
    // which lets a newer service add members. A build that is present but is not text is refused
    // rather than treated as absent. A refusal has no version member, so it fails under that name.
    const struct {
        QJsonObject answer;
        std::optional<Wire::VersionReport> read;  // none: refused
        const char* refused;
    } cases[] = {
        {{{u"ok"_s, true}, {u"version"_s, 1}}, Wire::VersionReport{1, std::nullopt}, ""},
        {{{u"ok"_s, true}, {u"version"_s, 1}, {u"build"_s, QJsonValue::Null}},
         Wire::VersionReport{1, std::nullopt},
         ""},
        {{{u"ok"_s, true}, {u"version"_s, 2}, {u"build"_s, u"ab12"_s}, {u"later"_s, true}},
         Wire::VersionReport{2, u"ab12"_s},
         ""},
        {{{u"ok"_s, true}, {u"version"_s, 1}, {u"build"_s, 12}}, std::nullopt, "build"},
        {{{u"ok"_s, true}, {u"version"_s, 1}, {u"build"_s, QJsonArray{u"ab"_s}}},
         std::nullopt,
         "build"},
        {{{u"ok"_s, true}, {u"version"_s, 1.5}, {u"build"_s, u"ab"_s}}, std::nullopt, "version"},
        {{{u"ok"_s, true}, {u"version"_s, u"1"_s}}, std::nullopt, "version"},
        {{{u"ok"_s, true}, {u"build"_s, u"ab"_s}}, std::nullopt, "version"},
        {Wire::refusal(Wire::ErrorCode::badRequest, u"Непонятный запрос."_s), std::nullopt,
         "version"},
    };
    for (const auto& c : cases) {
        const std::expected<Wire::VersionReport, Wire::Refused> read = Wire::versionOf(c.answer);
        // Both sides are checked in each case: the value, or none when refused, and then the name.
        // For a value that was read the name is empty, and Qt treats a null QString and an empty
        // one as equal.
        EXPECT_EQ(read ? std::optional(*read) : std::nullopt, c.read) << c.refused;
        EXPECT_EQ(refusedMember(read), QString::fromLatin1(c.refused));
    }
}

// A record with a member missing or of another type is refused, and the
// refusal names the member.
TEST(TunnelWireTest, ARecordWithAMissingOrMistypedMemberIsRefusedByName) {
    // Starts from the request the real writer produces and spoils one member, so the refusal can
    // only come from that member.
    const auto with = [](QStringView key, const QJsonValue& value) {
        QJsonObject settings = Wire::saveRequest(keptOn).value(u"settings").toObject();
        if (value.isUndefined())
            settings.remove(key);
        else
            settings.insert(key, value);
        return QJsonObject{{u"op"_s, u"save"_s}, {u"settings"_s, settings}};
    };
    // Null is not taken for false: "enabled" has to be a real boolean. In a list the path carries
    // the zero-based position, so with "connect" accepted at 0 the refusal names onDemandRules[1].
    const struct {
        QJsonObject request;
        const char* refused;
    } saves[] = {
        {{{u"op"_s, u"save"_s}}, "settings"},
        {{{u"op"_s, u"save"_s}, {u"settings"_s, u"{}"_s}}, "settings"},
        {with(u"enabled", QJsonValue::Undefined), "settings.enabled"},
        {with(u"enabled", QJsonValue::Null), "settings.enabled"},
        {with(u"enabled", u"yes"_s), "settings.enabled"},
        {with(u"serverAddress", 5), "settings.serverAddress"},
        {with(u"onDemandRules", u"connect"_s), "settings.onDemandRules"},
        {with(u"onDemandRules", QJsonArray{u"connect"_s, u"disconnect"_s}),
         "settings.onDemandRules[1]"},
    };
    for (const auto& c : saves)
        EXPECT_EQ(refusedMember(Wire::settingsOf(c.request)), QString::fromLatin1(c.refused))
            << c.refused;

    // Only config is required. The other two may be left out, as the round trips above show, but
    // once present they have to be text: true for games is refused.
    const struct {
        QJsonObject options;
        const char* refused;
    } starts[] = {
        {{{u"pinned"_s, u"k-1"_s}}, "options.config"},
        {{{u"config"_s, 1}}, "options.config"},
        {{{u"config"_s, u"{}"_s}, {u"games"_s, true}}, "options.games"},
        {{{u"config"_s, u"{}"_s}, {u"pinned"_s, QJsonArray{}}}, "options.pinned"},
    };
    for (const auto& c : starts)
        EXPECT_EQ(
            refusedMember(Wire::optionsOf({{u"op"_s, u"start"_s}, {u"options"_s, c.options}})),
            QString::fromLatin1(c.refused))
            << c.refused;

    // Every member is missing from the inner object; the one reported is tunnelProvider, prefixed
    // with the list's name and index.
    EXPECT_EQ(refusedMember(Wire::configurationsOf(
                  {{u"ok"_s, true}, {u"configurations"_s, QJsonArray{QJsonObject{}}}})),
              u"configurations[0].tunnelProvider"_s);
}

// The service reads lines from any local program: nothing but an exact
// operation name is an operation.
TEST(TunnelWireTest, OnlyExactOperationNamesAreOperations) {
    // Letter case and trailing spaces count in the value, and letter case counts in the key too.
    // An array holding a valid name is not unwrapped.
    const QList<QJsonObject> refused{
        {},
        {{u"op"_s, u"Start"_s}},
        {{u"op"_s, u"start "_s}},
        {{u"op"_s, 3}},
        {{u"op"_s, QJsonArray{u"start"_s}}},
        {{u"Op"_s, u"start"_s}},
        {{u"op"_s, u""_s}},
    };
    for (const QJsonObject& request : refused)
        EXPECT_EQ(Wire::operationOf(request), std::nullopt)
            << QJsonDocument(request).toJson(QJsonDocument::Compact).toStdString();
}

TEST(TunnelWireTest, RefusalsKeepDomainCodeAndTheUsersSentence) {
    const QString sentence = u"Ядро подключения не найдено. Установи Xray и попробуй ещё раз."_s;
    const QJsonObject answer = overTheWire(Wire::refusal(Wire::ErrorCode::noCore, sentence));
    EXPECT_FALSE(Wire::isAccepted(answer));
    // The sentence has to return word for word, since it is the text meant for the user.
    EXPECT_EQ(Wire::refusalOf(answer), (Wire::Refusal{u"VeskTunnelErrorDomain"_s, 3, sentence}));
    EXPECT_EQ(Wire::refusalOf(overTheWire(Wire::accepted())), std::nullopt);
    // A refusal without a text domain or a numeric code says nothing usable.
    EXPECT_EQ(Wire::refusalOf(
                  {{u"ok"_s, false}, {u"error"_s, QJsonObject{{u"domain"_s, 1}, {u"code"_s, 3}}}}),
              std::nullopt);
    EXPECT_EQ(
        Wire::refusalOf({{u"ok"_s, false},
                         {u"error"_s, QJsonObject{{u"domain"_s, u"x"_s}, {u"code"_s, u"3"_s}}}}),
        std::nullopt);
}

TEST(TunnelWireTest, StatusTravelsWithItsDateOnlyWhileConnected) {
    // What is sent and what is expected back are kept apart, because a date sent with a status
    // other than connected does not survive the trip.
    struct Case {
        Wire::StatusReport sent;
        Wire::StatusReport read;
    };
    const qint64 at = 1'765'000'000'123;
    const Case cases[] = {
        {{Wire::Status::connected, at}, {Wire::Status::connected, at}},
        {{Wire::Status::connecting, at}, {Wire::Status::connecting, std::nullopt}},
        {{Wire::Status::disconnected, std::nullopt}, {Wire::Status::disconnected, std::nullopt}},
        {{Wire::Status::disconnecting, std::nullopt}, {Wire::Status::disconnecting, std::nullopt}},
        // A reason travels with any status.
        {{Wire::Status::connecting, at, u"Сеть задержана."_s},
         {Wire::Status::connecting, std::nullopt, u"Сеть задержана."_s}},
        {{Wire::Status::disconnected, std::nullopt, u"Сеть закрыта."_s},
         {Wire::Status::disconnected, std::nullopt, u"Сеть закрыта."_s}},
    };
    for (const Case& c : cases) {
        const QJsonObject answer = overTheWire(Wire::statusAnswer(c.sent));
        EXPECT_TRUE(Wire::isAccepted(answer));
        EXPECT_EQ(Wire::statusOf(answer), c.read);
        // The same report goes out again as an event, which has no "ok" member; statusOf() has to
        // read both forms alike.
        const QJsonObject event = overTheWire(Wire::statusEvent(c.sent));
        EXPECT_EQ(event.value(u"event"), u"status"_s);
        EXPECT_EQ(Wire::statusOf(event), c.read);
    }
    EXPECT_EQ(Wire::statusOf({{u"status"_s, u"3"_s}}), std::nullopt);
}

TEST(TunnelWireTest, VersionAndDataAnswers) {
    // 64 characters, the length of a SHA-256 in hex.
    const QString build = u"0f"_s.repeated(32);
    EXPECT_EQ(Wire::versionOf(overTheWire(Wire::versionAnswer(build))),
              (Wire::VersionReport{Wire::protocolVersion, build}));
    EXPECT_EQ(Wire::versionOf(overTheWire(Wire::versionAnswer(std::nullopt))),
              (Wire::VersionReport{Wire::protocolVersion, std::nullopt}));
    // accepted() takes further members to place beside "ok".
    EXPECT_EQ(Wire::answerDataOf(overTheWire(Wire::accepted({{u"data"_s, u"{}"_s}}))), u"{}"_s);
    // Data of a refusal is not an answer.
    EXPECT_EQ(Wire::answerDataOf({{u"ok"_s, false}, {u"data"_s, u"{}"_s}}), std::nullopt);
}

TEST(TunnelWireTest, ALineThatIsNotAnObjectIsNothing) {
    // In turn: an array, a bare string, an object cut short and an empty line. The first two are
    // valid JSON and are still turned down.
    for (const QByteArray& line :
         {QByteArray("[1]\n"), QByteArray("\"op\"\n"), QByteArray("{\"op\":\n"), QByteArray("")})
        EXPECT_EQ(Wire::objectOf(line), std::nullopt) << line.toStdString();
}

// A stop says whether it is the user's (the network given back) or a
// restart's (the lock kept for the start that follows). The user's is the
// plain stop every service reads; a member of another type is refused by
// its name rather than taken for either.
TEST(TunnelWireTest, AStopSaysWhetherItIsARestarts) {
    // The user's stop has no restart member at all, which makes it equal to the bare request.
    EXPECT_EQ(Wire::stopRequest(Wire::StopFor::user), Wire::request(Wire::Operation::stop));
    // The line break sits in an ordinary literal because a raw string would keep the backslash and
    // the n as two characters.
    EXPECT_EQ(Wire::line(Wire::stopRequest(Wire::StopFor::restart)),
              QByteArray(R"({"op":"stop","restart":true})"
                         "\n"));
    struct Case {
        QByteArray line;
        std::optional<Wire::StopFor> read;
    };
    // Absent, false and null all mean the user's stop. The number 1 and the text "true" are not
    // converted to a boolean, so they are refused.
    const Case cases[] = {
        {R"({"op":"stop"})", Wire::StopFor::user},
        {R"({"op":"stop","restart":false})", Wire::StopFor::user},
        {R"({"op":"stop","restart":null})", Wire::StopFor::user},
        {R"({"op":"stop","restart":true})", Wire::StopFor::restart},
        {R"({"op":"stop","restart":1})", std::nullopt},
        {R"({"op":"stop","restart":"true"})", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::expected<Wire::StopFor, Wire::Refused> read =
            Wire::stopOf(*Wire::objectOf(c.line));
        if (c.read)
            EXPECT_EQ(read, *c.read) << c.line.toStdString();
        else
            EXPECT_EQ(refusedMember(read), u"restart"_s) << c.line.toStdString();
    }
    for (const Wire::StopFor why : {Wire::StopFor::user, Wire::StopFor::restart})
        EXPECT_EQ(Wire::stopOf(overTheWire(Wire::stopRequest(why))), why);
}
