// Every way the service gives up a start, or ends a tunnel nobody asked it
// to end, reaches the application with its reason: a start given up at once
// is refused with the reason's code and words, one given up later ends
// with the reason in the status that says it ended. A stop the user asked
// for carries none.
#include "TunnelServiceFixture.h"

#include "daemon/TunnelEnding.h"

#include <sys/mount.h>
#include <unistd.h>

namespace vesk::tunnel::servicetest::ending {
namespace {

using Cause = TunnelEnding::Cause;

class TunnelEndingTest : public TunnelServiceTest {
protected:
    // Puts a program that always fails in place of the system's `ip` for
    // the running service alone (in its own mount namespace), as a system
    // that refuses the tunnel's interface and routes would.
    bool ipInServiceFails() {
        return inServiceMounts([] {
            for (const char* ip : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
                if (::access(ip, F_OK) == 0 &&
                    ::mount("/bin/false", ip, nullptr, MS_BIND, nullptr) != 0)
                    return false;
            return true;
        });
    }

    void restartWithout(const QString& what) {
        service_.kill();
        ASSERT_TRUE(service_.waitForFinished(30000));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (what == u"nft"_s) environment.insert(u"VESK_FAKE_NFT_FAILS"_s, u"1"_s);
        service_.setProcessEnvironment(environment);
        ASSERT_NO_FATAL_FAILURE(startService());
        if (what == u"ip"_s) {
            ASSERT_TRUE(ipInServiceFails());
        }
    }

    void leaveFile(const QString& suffix) {
        QFile file(core_ + suffix);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    // The watch's events until one says the tunnel is off; that last one.
    static std::optional<QJsonObject> offEvent(Client& watcher, int timeoutMs) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            const std::optional<QJsonObject> event =
                watcher.event(int(timeoutMs - clock.elapsed()));
            if (!event) return std::nullopt;
            if (event->value(u"status").toInt() == 1) return event;
        }
        return std::nullopt;
    }

    // Nothing of the tunnel stays behind a start given up.
    void expectNothingLeft() {
        EXPECT_TRUE(waitFor([this] { return corePid() == 0; }));
        EXPECT_FALSE(ourRulesLeft());
        EXPECT_FALSE(ourRoutesLeft());
        EXPECT_FALSE(tableLeft());
    }
};

// A start given up before the tunnel was on its way: the start itself is
// refused with the reason; the status says it too, for an application that
// only watches.
TEST_F(TunnelEndingTest, AStartGivenUpAtOnceIsRefusedWithItsReason) {
    struct Case {
        const char* what;
        QString broken;  // what the service's system lacks
        Cause cause;
        int code;
    };
    const QList<Case> cases{
        {"nft fails", u"nft"_s, Cause::noFirewall, 13},
        {"ip fails", u"ip"_s, Cause::routesRefused, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(restartWithout(c.broken));
        Client control;
        Client watcher;
        ASSERT_TRUE(control.open(socket_) && watcher.open(socket_));
        watcher.request({{u"op"_s, u"watch"_s}});
        const QJsonObject answer =
            control.request(startRequest(quelt::ForeignConfig::build(twoKeys())));
        const QString words = TunnelEnding(c.cause).words();
        EXPECT_EQ(answer.value(u"ok"), false);
        EXPECT_EQ(answer.value(u"error").toObject().value(u"code").toInt(), c.code);
        EXPECT_EQ(answer.value(u"error").toObject().value(u"description").toString(), words);
        const QJsonObject status = control.request({{u"op"_s, u"status"_s}});
        EXPECT_EQ(status.value(u"status"), 1);
        EXPECT_EQ(status.value(u"reason").toString(), words);
        const std::optional<QJsonObject> told = watcher.event(30000);
        ASSERT_TRUE(told.has_value()) << "the watch was not told why";
        EXPECT_EQ(told->value(u"reason").toString(), words);
        EXPECT_EQ(corePid(), 0);
        EXPECT_FALSE(QFile::exists(received_ + u"/config.json"_s));
    }
}

// A start given up once its core ran: the watch sees the tunnel on its way,
// then off with the reason; nothing of the tunnel stays; the next stop, the
// user's own, clears the reason.
TEST_F(TunnelEndingTest, ACoreThatEndsOrNeverComesUpEndsTheStartWithItsReason) {
    struct Case {
        const char* what;
        QString file;  // left beside the core before the start
        Cause cause;
        int timeoutMs;
    };
    // The service waits 15 s for a core that never comes up.
    const QList<Case> cases{
        {"the core ends at once", u".fail"_s, Cause::coreFailed, 20000},
        {"the core never serves", u".mute"_s, Cause::coreSilent, 60000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(leaveFile(c.file));
        Client control;
        Client watcher;
        ASSERT_TRUE(control.open(socket_) && watcher.open(socket_));
        watcher.request({{u"op"_s, u"watch"_s}});
        EXPECT_EQ(
            control.request(startRequest(quelt::ForeignConfig::build(twoKeys()))).value(u"ok"),
            true);
        const std::optional<QJsonObject> off = offEvent(watcher, c.timeoutMs);
        ASSERT_TRUE(off.has_value()) << "the start never ended";
        EXPECT_EQ(off->value(u"reason").toString(), TunnelEnding(c.cause).words());
        EXPECT_TRUE(QFile::exists(received_ + u"/config.json"_s)) << "the core never ran";
        expectNothingLeft();

        ASSERT_TRUE(QFile::remove(core_ + c.file));
        EXPECT_EQ(control.request({{u"op"_s, u"stop"_s}}).value(u"ok"), true);
        EXPECT_FALSE(control.request({{u"op"_s, u"status"_s}}).contains(u"reason"));
        QFile::remove(received_ + u"/config.json"_s);
    }
}

// A tunnel that was up and not kept on ends with its core, and says so; a
// stop the user asked for says nothing.
TEST_F(TunnelEndingTest, ACoreEndingWhileUpSaysSoAndAStopSaysNothing) {
    Client control;
    Client watcher;
    ASSERT_NO_FATAL_FAILURE(connectTunnel(control, watcher));
    const pid_t core = corePid();
    ASSERT_NE(core, 0);
    ::kill(core, SIGKILL);
    const std::optional<QJsonObject> off = offEvent(watcher, 20000);
    ASSERT_TRUE(off.has_value());
    EXPECT_EQ(off->value(u"reason").toString(), TunnelEnding(Cause::coreStopped).words());
    expectNothingLeft();

    EXPECT_EQ(control.request(startRequest(quelt::ForeignConfig::build(twoKeys()))).value(u"ok"),
              true);
    // The old reason goes with the new start's first status.
    const std::optional<QJsonObject> rising = watcher.event(20000);
    ASSERT_TRUE(rising.has_value());
    EXPECT_EQ(rising->value(u"status"), 2);
    EXPECT_FALSE(rising->contains(u"reason"));
    ASSERT_EQ(watcher.statusesUntil(3), QList<int>{3});
    EXPECT_EQ(control.request({{u"op"_s, u"stop"_s}}).value(u"ok"), true);
    const std::optional<QJsonObject> stopped = offEvent(watcher, 20000);
    ASSERT_TRUE(stopped.has_value());
    EXPECT_FALSE(stopped->contains(u"reason"));
}

// Each reason is a sentence of its own that says what to do, and a start's
// refusal and its ended status carry the same words.
TEST(TunnelEndingWords, EveryCauseHasItsOwnSentenceAndCode) {
    using quelt::TunnelWire::ErrorCode;
    const QList<std::pair<Cause, ErrorCode>> causes{
        {Cause::coreMissing, ErrorCode::noCore},
        {Cause::interfaceBusy, ErrorCode::interfaceBusy},
        {Cause::noFirewall, ErrorCode::noFirewall},
        {Cause::routesRefused, ErrorCode::tunnelRefused},
        {Cause::deviceUnopened, ErrorCode::tunnelRefused},
        {Cause::coreSilent, ErrorCode::coreEnded},
        {Cause::coreFailed, ErrorCode::coreEnded},
        {Cause::coreStopped, ErrorCode::coreEnded},
    };
    QSet<QString> seen;
    for (const auto& [cause, code] : causes) {
        const TunnelEnding ending(cause);
        const QString words = ending.words();
        SCOPED_TRACE(words.toStdString());
        EXPECT_EQ(ending.code(), code);
        EXPECT_TRUE(words.endsWith(u'.'));
        EXPECT_FALSE(seen.contains(words));
        seen.insert(words);
        const std::optional<quelt::TunnelWire::Refusal> refusal =
            quelt::TunnelWire::refusalOf(ending.refusal());
        ASSERT_TRUE(refusal.has_value());
        EXPECT_EQ(refusal->description, words);
        EXPECT_EQ(refusal->code, qint64(code));
    }
}

}  // namespace
}  // namespace vesk::tunnel::servicetest::ending
