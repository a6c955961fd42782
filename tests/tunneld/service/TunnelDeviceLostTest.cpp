// A tunnel whose device someone sets down or deletes while it is up carries
// nothing: it is never shown connected for it. An unkept tunnel ends and
// says why, as any unkept tunnel the service gives up; a kept-on one says
// why while it is brought back, nothing going around the tunnel meanwhile,
// and then carries the system's traffic again.
#include "TunnelServiceFixture.h"

#include "daemon/HeldClosed.h"
#include "daemon/TunnelEnding.h"

namespace vesk::tunnel::servicetest::devicelost {
namespace {

using Cause = TunnelEnding::Cause;

class TunnelDeviceLostTest : public ServiceBesideALanTest {
protected:
    // The watch's events until one has `status`; that one.
    static std::optional<QJsonObject> eventWith(Client& watcher, int status) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 30000) {
            const std::optional<QJsonObject> event = watcher.event(int(30000 - clock.elapsed()));
            if (!event) return std::nullopt;
            if (event->value(u"status").toInt() == status) return event;
        }
        return std::nullopt;
    }
};

struct Loss {
    const char* what;
    QStringList command;
};

const QList<Loss> losses{
    {"set down", {u"link"_s, u"set"_s, u"dev"_s, u"xray0"_s, u"down"_s}},
    {"deleted", {u"link"_s, u"del"_s, u"dev"_s, u"xray0"_s}},
};

TEST_F(TunnelDeviceLostTest, AnUnkeptTunnelEndsAndSaysWhy) {
    for (const Loss& loss : losses) {
        SCOPED_TRACE(loss.what);
        Client control;
        Client watcher;
        ASSERT_NO_FATAL_FAILURE(connectTunnel(control, watcher));
        ASSERT_EQ(loss.command.value(3), plan.tunName);
        ASSERT_TRUE(inside(loss.command));
        const std::optional<QJsonObject> ended = eventWith(watcher, 1);
        ASSERT_TRUE(ended.has_value()) << "still shown as it was";
        EXPECT_EQ(ended->value(u"reason").toString(), TunnelEnding(Cause::deviceLost).words());
        EXPECT_TRUE(waitFor([this] { return corePid() == 0; }));
        const QJsonObject status = control.request({{u"op"_s, u"status"_s}});
        EXPECT_EQ(status.value(u"status"), 1);
        EXPECT_EQ(status.value(u"reason").toString(), TunnelEnding(Cause::deviceLost).words());
        // Ended as any unkept tunnel the service gives up: nothing of it stays.
        EXPECT_FALSE(ourRulesLeft());
        EXPECT_FALSE(ourRoutesLeft());
    }
}

TEST_F(TunnelDeviceLostTest, AKeptOnTunnelIsBroughtBackAndCarriesTrafficAgain) {
    int destination = 10;
    for (const Loss& loss : losses) {
        SCOPED_TRACE(loss.what);
        Client control;
        Client watcher;
        ASSERT_NO_FATAL_FAILURE(connectKeptOn(control, watcher));
        const pid_t before = corePid();
        ASSERT_TRUE(inside(loss.command));
        // Not connected while it carries nothing, and why.
        const std::optional<QJsonObject> held = eventWith(watcher, 2);
        ASSERT_TRUE(held.has_value()) << "still shown connected";
        EXPECT_EQ(held->value(u"reason").toString(),
                  HeldClosed::coreRetrying(Cause::deviceLost, 1));
        EXPECT_EQ(othersReaching(true), QStringList{});
        // Then up again, by a new core on the device brought back.
        ASSERT_TRUE(eventWith(watcher, 3).has_value());
        EXPECT_NE(corePid(), before);
        EXPECT_TRUE(interfaceUp());
        EXPECT_EQ(wayTo(publicAddress), plan.tunName);
        EXPECT_EQ(wayTo(publicAddress6), plan.tunName);
        const QString fresh = u"203.0.113.%1"_s.arg(++destination);
        ASSERT_TRUE(sendFromInside(fresh));
        EXPECT_TRUE(waitFor([&] {
            return receivedText(u"packets.txt"_s).split('\n').contains(fresh.toLatin1());
        })) << receivedText(u"packets.txt"_s).constData();
        EXPECT_EQ(othersReaching(true), QStringList{});
        const QJsonObject status = control.request({{u"op"_s, u"status"_s}});
        EXPECT_EQ(status.value(u"status"), 3);
        EXPECT_TRUE(status.value(u"reason").isUndefined() || status.value(u"reason").isNull());
    }
}

}  // namespace
}  // namespace vesk::tunnel::servicetest::devicelost
