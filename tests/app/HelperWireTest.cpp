// The tray program's wire to its web helper: every kind of message survives
// the trip, and nothing but a message of a known kind is one; the channel
// drops a peer that speaks anything else.
#include "wire/HelperChannel.h"
#include "wire/HelperWire.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>

using namespace vesk;
using namespace Qt::StringLiterals;
using HelperWire::Kind;

namespace {

// Turns the event loop while waiting, since both ends of the socket live on this thread and a
// plain sleep would stop them. The condition is checked before the first turn and once more at the
// end, so it may run many times and must change nothing.
bool waitFor(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

}  // namespace

TEST(HelperWire, EveryKindRoundTripsWithItsBody) {
    // Holds what a line format could spoil: a number, quotes, a line break, letters outside ASCII,
    // and a list of mixed types.
    const QJsonObject body{{u"id"_s, 7},
                           {u"text"_s, u"{\"a\":\"ready\"}\n«Лента»"_s},
                           {u"list"_s, QJsonArray{1, u"two"_s}}};
    // Goes over the enum itself, so a newly added kind is tested without a change here.
    for (const Kind kind : quelt::allCases<Kind>()) {
        const QByteArray line = HelperWire::line(kind, body);
        EXPECT_TRUE(line.endsWith('\n'));
        // One line: a break inside a text is escaped.
        EXPECT_EQ(line.count('\n'), 1) << quelt::rawValue(kind).toStdString();
        const auto read = HelperWire::read(line);
        ASSERT_TRUE(read) << quelt::rawValue(kind).toStdString();
        EXPECT_EQ(read->kind, kind);
        EXPECT_EQ(read->body, body);
    }
}

TEST(HelperWire, OnlyAnObjectOfAKnownKindIsAMessage) {
    // The kind must match exactly: another letter case or a trailing space makes it unknown. A
    // kind that is a number, null or absent fails as well, and so does a list, a bare string, an
    // object left unclosed or an empty line. Other keys beside a known kind do no harm, as the
    // second case shows.
    const struct {
        const char* line;
        bool message;
    } cases[] = {
        {R"({"kind":"showCinema"})", true},
        {R"({"kind":"showCinema","page":"https://x/"})", true},
        {R"({"kind":"ShowCinema"})", false},
        {R"({"kind":"showCinema "})", false},
        {R"({"kind":"eval","script":"x"})", false},
        {R"({"kind":1})", false},
        {R"({"kind":null})", false},
        {R"({"page":"https://x/"})", false},
        {R"(["showCinema"])", false},
        {R"("showCinema")", false},
        {R"({"kind":"showCinema")", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HelperWire::read(c.line).has_value(), c.message) << c.line;
}

// Joins a plain socket, the peer, to a channel over a real local server in a temporary folder.
// Tests write raw bytes on the peer and look at what the channel reported in got and ended.
class HelperChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.listen(dir.filePath(u"channel"_s)));
        peer.connectToServer(server.fullServerName());
        ASSERT_TRUE(peer.waitForConnected(2000));
        // The peer being connected does not mean the server has taken note of it; that needs the
        // event loop, and without the wait nextPendingConnection() could return null.
        ASSERT_TRUE(waitFor([&] { return server.hasPendingConnections(); }));
        channel = std::make_unique<HelperChannel>(server.nextPendingConnection());
        QObject::connect(channel.get(), &HelperChannel::received,
                         [this](const HelperWire::Message& m) { got.append(m); });
        QObject::connect(channel.get(), &HelperChannel::ended, [this] { ++ended; });
    }

    QTemporaryDir dir;
    QLocalServer server;
    QLocalSocket peer;
    std::unique_ptr<HelperChannel> channel;
    QList<HelperWire::Message> got;
    int ended = 0;
};

TEST_F(HelperChannelTest, MessagesSplitAcrossWritesArriveWholeAndInOrder) {
    const QByteArray both = HelperWire::line(Kind::setupLink, {{u"link"_s, u"quelt://a"_s}}) +
                            HelperWire::line(Kind::cinemaClosed);
    // Ten bytes end inside the first line, so the channel has to keep a piece without a line break
    // until the rest comes. The second write then finishes that line and brings a whole one.
    peer.write(both.left(10));
    peer.flush();
    QCoreApplication::processEvents();
    peer.write(both.mid(10));
    peer.flush();
    ASSERT_TRUE(waitFor([&] { return got.size() == 2; }));
    EXPECT_EQ(got[0].kind, Kind::setupLink);
    EXPECT_EQ(got[0].body.value(u"link"), u"quelt://a"_s);
    EXPECT_EQ(got[1].kind, Kind::cinemaClosed);
    // An unfinished line is no offence: the channel waits for its end instead of dropping the
    // peer.
    EXPECT_EQ(ended, 0);
}

TEST_F(HelperChannelTest, APeerSpeakingSomethingElseIsDropped) {
    // All three lines go in one write, so the last good one may already have arrived when the bad
    // one is met and must still not be reported.
    peer.write(HelperWire::line(Kind::cinemaClosed) + "{\"kind\":\"eval\"}\n" +
               HelperWire::line(Kind::cinemaClosed));
    peer.flush();
    ASSERT_TRUE(waitFor([&] { return ended == 1; }));
    // What came before the stranger's line was read; nothing after it.
    EXPECT_EQ(got.size(), 1);
    EXPECT_FALSE(channel->isOpen());
    // Dropping is seen from the other end too: the peer's own socket becomes disconnected.
    EXPECT_TRUE(waitFor([&] { return peer.state() == QLocalSocket::UnconnectedState; }));
}

TEST_F(HelperChannelTest, ALineLongerThanAnyMessageIsDropped) {
    // Without a single line break no line is ever complete, so only the length can make the
    // channel end.
    const QByteArray chunk(1024 * 1024, 'x');
    qint64 sent = 0;
    // Goes on until more than maxLine bytes are written, at most one chunk past it, and stops
    // early if the channel has already ended.
    while (sent <= HelperWire::maxLine && ended == 0) {
        sent += peer.write(chunk);
        peer.flush();
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(waitFor([&] { return ended == 1; }));
    EXPECT_TRUE(got.isEmpty());
}
