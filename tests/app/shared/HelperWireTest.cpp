// The tray program's wire to its web helper: every record survives the trip
// with its values and its shape on the wire, a message with a member missing
// or of another type is refused by the member's name; the channel drops a
// peer that speaks anything else.
#include "wire/HelperChannel.h"
#include "wire/HelperWire.h"

#include "Wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSet>
#include <QTemporaryDir>

using namespace vesk;
using namespace Qt::StringLiterals;
using HelperWire::Kind;

namespace {

using quelt::test::waitFor;

// A message of either direction, for the tables that hold both.
using Either = std::variant<HelperWire::ToHelper, HelperWire::ToTray>;

QByteArray lineOf(const Either& message) {
    return std::visit([](const auto& m) { return HelperWire::line(m); }, message);
}

// A line read as a message of the direction its kind belongs to.
std::expected<Either, QString> readEither(const QByteArray& line) {
    if (auto toHelper = HelperWire::read<HelperWire::ToHelper>(line))
        return Either(*toHelper);
    else if (toHelper.error() != u"kind"_s)
        return std::unexpected(toHelper.error());
    auto toTray = HelperWire::read<HelperWire::ToTray>(line);
    if (!toTray) return std::unexpected(toTray.error());
    return Either(*toTray);
}

// Every record with values as the programs send them.
QList<Either> everyRecord() {
    namespace W = HelperWire;
    const QUrl page(u"https://vesk.example/t/5?x=%D1%84#ep3"_s);
    return {
        W::ShowCinema{page, 1.25},
        W::ShowCinema{},
        W::OpenPage{page},
        W::PageZoom{0.9},
        W::RunScript{7, u"document.title\n// «Лента»"_s},
        W::ClearStorage{8},
        W::ShowConnection{9},
        W::Perform{PageCommand::go, u"/feed"_s},
        W::Perform{PageCommand::zoomIn, std::nullopt},
        W::MenuState{{{u"connection"_s, true, u"Отключить"_s}, {u"update"_s, false, {}}}},
        W::PushReply{10, u"granted"_s},
        W::ShowBooster{},
        W::BoosterPush{uR"({"a":"ready","picture":"data:image/png;base64,AAA="})"_s},
        W::SendCookies{},
        W::WipeSiteData{11},
        W::CinemaState{true, false},
        W::CinemaClosed{},
        W::ConnectionClick{1200.5, 64, 40, 20},
        W::SetupLink{u"https://sub.example/a b"_s},
        W::FollowChanged{true},
        W::Push{12, u"enable"_s},
        W::AppLink{QUrl(u"vesk://title/5"_s)},
        W::ScriptDone{13, QJsonValue(42)},
        W::ScriptDone{14, QJsonValue(QJsonValue::Null)},
        W::ScriptDone{15, std::nullopt},
        W::StorageCleared{16},
        W::ConnectionShown{17, true},
        W::Command{u"connection"_s, std::nullopt},
        W::Command{u"open"_s, u"/t/5"_s},
        W::Cookies{{u"sid=abc; domain=vesk.example; path=/; HttpOnly"_s}},
        W::BoosterShown{},
        W::BoosterState{true, true},
        W::BoosterMessage{uR"({"ask":"games"})"_s},
        W::BoosterLoading{},
        W::BoosterClosed{},
        W::SiteDataWiped{18},
        W::Idle{4'294'967'296},
        W::ZoomChosen{1.1},
        W::PageSeen{page},
    };
}

}  // namespace

TEST(HelperWire, EveryRecordRoundTripsWithItsValues) {
    QSet<Kind> kinds;
    for (const Either& message : everyRecord()) {
        const Kind kind = std::visit([](const auto& m) { return HelperWire::kindOf(m); }, message);
        kinds.insert(kind);
        const QByteArray line = lineOf(message);
        // One line: a break inside a text is escaped.
        EXPECT_TRUE(line.endsWith('\n'));
        EXPECT_EQ(line.count('\n'), 1) << line.toStdString();
        const auto read = readEither(line);
        ASSERT_TRUE(read) << line.toStdString() << " refused: " << read.error().toStdString();
        EXPECT_TRUE(*read == message) << line.toStdString();
    }
    EXPECT_EQ(kinds.size(), qsizetype(quelt::allCases<Kind>().size())) << "a kind went untested";
}

// The programs of an update's two builds meet: the members and their shapes
// stay what both have always written.
TEST(HelperWire, RecordsKeepTheirShapeOnTheWire) {
    const struct {
        Either message;
        const char* line;
    } cases[] = {
        {HelperWire::ShowCinema{QUrl(u"https://x.example/"_s), 1.5},
         R"({"kind":"showCinema","page":"https://x.example/","zoom":1.5})"},
        {HelperWire::ShowCinema{}, R"({"kind":"showCinema"})"},
        {HelperWire::Perform{PageCommand::go, u"/feed"_s},
         R"({"argument":"/feed","command":"go","kind":"perform"})"},
        {HelperWire::MenuState{{{u"update"_s, false, {}}}},
         R"({"actions":[{"action":"update","enabled":false}],"kind":"menuState"})"},
        {HelperWire::ConnectionClick{1, 2, 3, 4},
         R"({"height":4,"kind":"connectionClick","width":3,"x":1,"y":2})"},
        {HelperWire::ScriptDone{3, std::nullopt}, R"({"id":3,"kind":"scriptDone"})"},
        {HelperWire::Cookies{{u"a=b"_s}}, R"({"cookies":["a=b"],"kind":"cookies"})"},
        {HelperWire::Idle{5}, R"({"kind":"idle","read":5})"},
    };
    for (const auto& c : cases) EXPECT_EQ(lineOf(c.message), QByteArray(c.line) + '\n');
}

// Nothing but an object of a known kind whose members its record reads is a
// message; the refusal names what refused it.
TEST(HelperWire, AMessageWithAMissingOrMistypedMemberIsRefusedByName) {
    const struct {
        const char* line;
        const char* refused;  // nullptr: read
    } cases[] = {
        {R"({"kind":"showCinema"})", nullptr},
        {R"({"kind":"showCinema","page":"https://x/","extra":1})", nullptr},
        {R"({"kind":"showCinema","page":null})", nullptr},
        {R"({"kind":"showCinema","page":7})", "page"},
        {R"({"kind":"showCinema","zoom":"1.5"})", "zoom"},
        {R"({"kind":"openPage"})", "url"},
        {R"({"kind":"openPage","url":"https://x/\u0007"})", "url"},
        {R"({"kind":"pageSeen","url":"http://[::1"})", "url"},
        {R"({"kind":"pageSeen","url":""})", nullptr},
        {R"({"kind":"runScript","id":1.5,"script":"x"})", "id"},
        {R"({"kind":"runScript","id":1})", "script"},
        {R"({"kind":"perform","command":"eval"})", "command"},
        {R"({"kind":"menuState","actions":[{"action":"a","enabled":true},{"action":"b"}]})",
         "actions[1].enabled"},
        {R"({"kind":"menuState","actions":[{"action":"a","enabled":true,"title":1}]})",
         "actions[0].title"},
        {R"({"kind":"cinemaState","visible":true,"focused":"yes"})", "focused"},
        {R"({"kind":"cookies","cookies":["a=b",3]})", "cookies[1]"},
        {R"({"kind":"idle","read":null})", "read"},
        {R"({"kind":"scriptDone","id":2,"result":null})", nullptr},
        {R"({"kind":"ShowCinema"})", "kind"},
        {R"({"kind":"showCinema "})", "kind"},
        {R"({"kind":"eval","script":"x"})", "kind"},
        {R"({"kind":1})", "kind"},
        {R"({"kind":null})", "kind"},
        {R"({"page":"https://x/"})", "kind"},
        {R"(["showCinema"])", "kind"},
        {R"("showCinema")", "kind"},
        {R"({"kind":"showCinema")", "kind"},
        {"", "kind"},
    };
    for (const auto& c : cases) {
        const auto read = readEither(c.line);
        if (!c.refused)
            EXPECT_TRUE(read) << c.line;
        else
            EXPECT_EQ(read ? QString() : read.error(), QString::fromLatin1(c.refused)) << c.line;
    }
}

// An address is read as its fully encoded text reads: one that QUrl keeps as
// given ("#" inside its fragment) is passed on as the address its reader took.
TEST(HelperWire, AnAddressReadIsTheOneItReadsAsWhenPassedOn) {
    for (const QByteArray& line : {R"({"kind":"showCinema","page":"htt#ps://h.test/c?a#d"})"_ba,
                                   R"({"kind":"openPage","url":"https://h.test/a#b#c"})"_ba}) {
        const auto read = HelperWire::read<HelperWire::ToHelper>(line);
        ASSERT_TRUE(read) << line.toStdString();
        const QByteArray written = HelperWire::line(*read);
        const auto again = HelperWire::read<HelperWire::ToHelper>(written);
        ASSERT_TRUE(again) << written.toStdString();
        EXPECT_EQ(*again, *read) << written.toStdString();
        EXPECT_EQ(HelperWire::line(*again), written);
    }
}

// Each end reads only what the other end sends: a kind of its own direction
// coming back is no message.
TEST(HelperWire, AKindOfTheOtherDirectionIsRefused) {
    for (const Either& message : everyRecord()) {
        const QByteArray line = lineOf(message);
        const bool toHelper = message.index() == 0;
        EXPECT_EQ(bool(HelperWire::read<HelperWire::ToHelper>(line)), toHelper) << line.data();
        EXPECT_EQ(bool(HelperWire::read<HelperWire::ToTray>(line)), !toHelper) << line.data();
    }
    const auto refused = HelperWire::read<HelperWire::ToHelper>(R"({"kind":"idle","read":1})");
    EXPECT_EQ(refused ? QString() : refused.error(), u"kind"_s);
}

class HelperChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.listen(dir.filePath(u"channel"_s)));
        peer.connectToServer(server.fullServerName());
        ASSERT_TRUE(peer.waitForConnected(30000));
        ASSERT_TRUE(waitFor([&] { return server.hasPendingConnections(); }));
        channel = std::make_unique<TrayChannel>(server.nextPendingConnection());
        channel->onReceived = [this](const HelperWire::ToTray& m) { got.append(m); };
        QObject::connect(channel.get(), &HelperChannel::ended, [this] { ++ended; });
    }

    QTemporaryDir dir;
    QLocalServer server;
    QLocalSocket peer;
    std::unique_ptr<TrayChannel> channel;
    QList<HelperWire::ToTray> got;
    int ended = 0;
};

TEST_F(HelperChannelTest, MessagesSplitAcrossWritesArriveWholeAndInOrder) {
    const QByteArray both = HelperWire::line(HelperWire::SetupLink{u"quelt://a"_s}) +
                            HelperWire::line(HelperWire::CinemaClosed{});
    peer.write(both.left(10));
    peer.flush();
    QCoreApplication::processEvents();
    peer.write(both.mid(10));
    peer.flush();
    ASSERT_TRUE(waitFor([&] { return got.size() == 2; }));
    EXPECT_TRUE(got[0] == HelperWire::ToTray(HelperWire::SetupLink{u"quelt://a"_s}));
    EXPECT_EQ(HelperWire::kindOf(got[1]), Kind::cinemaClosed);
    EXPECT_EQ(ended, 0);
}

// A peer that sends a kind the wire does not know, or a known kind whose
// record it cannot read, no longer speaks the wire.
class HelperChannelStranger : public HelperChannelTest,
                              public ::testing::WithParamInterface<const char*> {};

TEST_P(HelperChannelStranger, IsDropped) {
    peer.write(HelperWire::line(HelperWire::CinemaClosed{}) + GetParam() + '\n' +
               HelperWire::line(HelperWire::CinemaClosed{}));
    peer.flush();
    ASSERT_TRUE(waitFor([&] { return ended == 1; }));
    // What came before the stranger's line was read; nothing after it.
    EXPECT_EQ(got.size(), 1);
    EXPECT_FALSE(channel->isOpen());
    EXPECT_TRUE(waitFor([&] { return peer.state() == QLocalSocket::UnconnectedState; }));
}

INSTANTIATE_TEST_SUITE_P(Lines, HelperChannelStranger,
                         ::testing::Values(R"({"kind":"eval"})", R"({"kind":"setupLink","link":3})",
                                           // the tray program's own kind, sent back to it
                                           R"({"kind":"showBooster"})"));

TEST_F(HelperChannelTest, ALineLongerThanAnyMessageIsDropped) {
    const QByteArray chunk(1024 * 1024, 'x');
    qint64 sent = 0;
    while (sent <= HelperWire::maxLine && ended == 0) {
        sent += peer.write(chunk);
        peer.flush();
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(waitFor([&] { return ended == 1; }));
    EXPECT_TRUE(got.isEmpty());
}
