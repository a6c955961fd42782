#include "tunnel/TunnelWire.h"

#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace quelt;
using namespace Qt::StringLiterals;
namespace Wire = quelt::TunnelWire;

namespace {

// What the other side reads of a line the first side wrote.
QJsonObject overTheWire(const QJsonObject& object) {
    const QByteArray line = Wire::line(object);
    EXPECT_TRUE(line.endsWith('\n'));
    EXPECT_EQ(line.count('\n'), 1) << "a line must not break inside";
    return Wire::objectOf(line).value_or(QJsonObject{{u"unreadable"_s, true}});
}

}  // namespace

TEST(TunnelWireTest, EveryOperationComesBackAsItself) {
    for (Wire::Operation operation : quelt::allCases<Wire::Operation>())
        EXPECT_EQ(Wire::operationOf(overTheWire(Wire::request(operation))), operation)
            << quelt::rawValue(operation).toStdString();
}

TEST(TunnelWireTest, RequestsCarryTheirPayloadAcross) {
    const QJsonObject settings{{u"enabled"_s, true}, {u"localizedDescription"_s, u"Vesk"_s}};
    const QJsonObject saved = overTheWire(Wire::saveRequest(settings));
    EXPECT_EQ(Wire::operationOf(saved), Wire::Operation::save);
    EXPECT_EQ(Wire::settingsOf(saved), settings);

    const QJsonObject options{{Wire::configOption.toString(), u"{\"inbounds\":[]}"_s},
                              {Wire::pinnedOption.toString(), u"de-1"_s},
                              {Wire::gamesOption.toString(), u"1"_s}};
    const QJsonObject started = overTheWire(Wire::startRequest(options));
    EXPECT_EQ(Wire::operationOf(started), Wire::Operation::start);
    EXPECT_EQ(Wire::optionsOf(started), options);

    const QJsonObject asked = overTheWire(Wire::messageRequest("{\"ask\":\"observatory\"}"));
    EXPECT_EQ(Wire::dataOf(asked), u"{\"ask\":\"observatory\"}"_s);
}

// The service reads lines from any local program: nothing but an exact
// operation name is an operation.
TEST(TunnelWireTest, OnlyExactOperationNamesAreOperations) {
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
    };
    for (const Case& c : cases) {
        const QJsonObject answer = overTheWire(Wire::statusAnswer(c.sent));
        EXPECT_TRUE(Wire::isAccepted(answer));
        EXPECT_EQ(Wire::statusOf(answer), c.read);
        const QJsonObject event = overTheWire(Wire::statusEvent(c.sent));
        EXPECT_EQ(event.value(u"event"), u"status"_s);
        EXPECT_EQ(Wire::statusOf(event), c.read);
    }
    EXPECT_EQ(Wire::statusOf({{u"status"_s, u"3"_s}}), std::nullopt);
}

TEST(TunnelWireTest, VersionAndDataAnswers) {
    EXPECT_EQ(Wire::versionOf(overTheWire(Wire::versionAnswer())), Wire::protocolVersion);
    EXPECT_EQ(Wire::answerDataOf(overTheWire(Wire::accepted({{u"data"_s, u"{}"_s}}))), u"{}"_s);
    // Data of a refusal is not an answer.
    EXPECT_EQ(Wire::answerDataOf({{u"ok"_s, false}, {u"data"_s, u"{}"_s}}), std::nullopt);
}

TEST(TunnelWireTest, ALineThatIsNotAnObjectIsNothing) {
    for (const QByteArray& line :
         {QByteArray("[1]\n"), QByteArray("\"op\"\n"), QByteArray("{\"op\":\n"), QByteArray("")})
        EXPECT_EQ(Wire::objectOf(line), std::nullopt) << line.toStdString();
}
