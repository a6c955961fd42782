// A kept-on tunnel whose core fails at every restart says why it is not
// up, from the first restart on, in every status it tells, until its core
// is up again.
#include "TunnelServiceFixture.h"

namespace vesk::tunnel::servicetest {
namespace {

TEST_F(TunnelServiceTest, AKeptOnCoreThatFailsAtEveryRestartSaysWhyFromTheFirst) {
    addLan();
    Client control;
    Client watcher;
    ASSERT_NO_FATAL_FAILURE(connectTunnel(control, watcher, true));

    // From now on the core ends the moment it has read its configuration.
    ASSERT_TRUE(coreFails(true));
    const pid_t first = corePid();
    ASSERT_NE(first, 0);
    ::kill(first, SIGKILL);

    // Every status told meanwhile is "connecting" with its reason: the
    // core that stopped, then the one that stops at its start, counted.
    QStringList reasons;
    while (!reasons.join(u'\n').contains(u"(попытка 3)"_s)) {
        const std::optional<QJsonObject> told = watcher.event(30000);
        ASSERT_TRUE(told) << reasons.join(u'\n').toStdString();
        EXPECT_EQ(told->value(u"status"), 2) << QJsonDocument(*told).toJson().toStdString();
        const QString reason = told->value(u"reason").toString();
        ASSERT_FALSE(reason.isEmpty()) << QJsonDocument(*told).toJson().toStdString();
        reasons.append(reason);
    }
    ASSERT_GE(reasons.size(), 3);
    EXPECT_TRUE(reasons.at(0).startsWith(u"Ядро подключения остановилось. Сеть закрыта"_s))
        << reasons.at(0).toStdString();
    EXPECT_TRUE(reasons.at(0).contains(u"(попытка 1)"_s)) << reasons.at(0).toStdString();
    EXPECT_TRUE(reasons.at(1).startsWith(u"Ядро подключения останавливается при запуске"_s))
        << reasons.at(1).toStdString();
    EXPECT_TRUE(reasons.at(1).contains(u"(попытка 2)"_s)) << reasons.at(1).toStdString();
    // A new watcher is told the same.
    EXPECT_EQ(control.request({{u"op"_s, u"status"_s}}).value(u"reason").toString(),
              reasons.last());
    EXPECT_TRUE(ourRulesLeft());
    EXPECT_EQ(wayTo(publicAddress), u"unreachable"_s);

    // The core works again: up at its next restart, with nothing to say.
    ASSERT_TRUE(coreFails(false));
    ASSERT_EQ(watcher.statusUntil(3, 60000), 3);
    const QJsonObject up = control.request({{u"op"_s, u"status"_s}});
    EXPECT_EQ(up.value(u"status"), 3);
    EXPECT_FALSE(up.contains(u"reason"_s)) << QJsonDocument(up).toJson().toStdString();
}

}  // namespace
}  // namespace vesk::tunnel::servicetest
