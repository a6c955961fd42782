// Whatever way the tunnel service gives up a start, the panel says why: the
// status word is «Не подключилось» and the service's sentence stands in full
// under it, as the message. A tunnel the service ends while it is up says
// why too; a stop the user asked for leaves no message.
#include "InstalledServiceFixture.h"

#include "vpn/ServiceActivation.h"

namespace vesk::serviceending {
namespace {

using namespace Qt::StringLiterals;

// The sentences as the service words them.
const QString noFirewall =
    u"Подключение не запущено: без брандмауэра nftables трафик мог бы пойти мимо туннеля. "
    u"Установи пакет nftables (ядру нужна его поддержка) и попробуй ещё раз."_s;
const QString routesRefused =
    u"Подключение не запущено: система не приняла маршруты туннеля. Попробуй ещё раз, а если "
    u"не выйдет — перезагрузи компьютер."_s;
const QString coreSilent = u"Ядро подключения не запустилось вовремя. Попробуй ещё раз."_s;
const QString coreFailed =
    u"Ядро подключения остановилось при запуске: возможно, эта версия Xray не понимает "
    u"настройку. Обнови Xray и попробуй ещё раз."_s;
const QString coreStopped = u"Ядро подключения остановилось. Включи подключение снова."_s;

class ServiceEndingMessage : public test::InstalledServiceTest {};

// A start the service refuses at once, and one it gives up once the tunnel
// was on its way: the same panel either way.
TEST_F(ServiceEndingMessage, EveryCauseOfAGivenUpStartIsTheMessageUnderNotConnected) {
    struct Cause {
        const char* what;
        qint64 code;  // the code a refused start carries
        QString words;
    };
    const QList<Cause> causes{
        {"no firewall", 13, noFirewall},        {"routes refused", 14, routesRefused},
        {"core never came up", 15, coreSilent}, {"core ended at its start", 15, coreFailed},
        {"core ended", 15, coreStopped},
    };
    for (const Cause& cause : causes) {
        SCOPED_TRACE(cause.what);
        // Refused with the start.
        parts.session().startError = platform::TunnelError{
            platform::ServiceActivation::serviceDomain(), cause.code, cause.words};
        parts.model->connect();
        test::settle();
        EXPECT_EQ(parts.model->fullPhase(), Phase::failed(u"Не подключилось"_s));
        EXPECT_EQ(message(), std::optional(cause.words));
        parts.session().startError.reset();

        // Given up after the service began: its status says why.
        parts.model->connect();
        test::settle();
        EXPECT_EQ(message(), std::nullopt) << "a new attempt starts without the old reason";
        serviceSays(TunnelSession::connecting, std::nullopt);
        EXPECT_EQ(parts.model->fullPhase(), Phase::starting());
        serviceSays(TunnelSession::disconnected, cause.words);
        EXPECT_EQ(parts.model->fullPhase(), Phase::failed(u"Не подключилось"_s));
        EXPECT_EQ(message(), std::optional(cause.words));
        serviceSays(TunnelSession::disconnected, std::nullopt);
    }
}

// Up and then ended by the service (its core ended, a tunnel not kept on):
// the panel says why; the user's own stop after a new connect says nothing.
TEST_F(ServiceEndingMessage, ATunnelEndedWhileUpSaysWhyAndTheUsersStopSaysNothing) {
    parts.model->connect();
    test::settle();
    serviceSays(TunnelSession::connecting, std::nullopt);
    serviceSays(TunnelSession::connected, std::nullopt);
    ASSERT_TRUE(parts.model->fullPhase().isOn());
    serviceSays(TunnelSession::disconnected, coreStopped);
    EXPECT_EQ(parts.model->fullPhase(), Phase::off());
    EXPECT_EQ(message(), std::optional(coreStopped));

    parts.model->connect();
    test::settle();
    EXPECT_EQ(message(), std::nullopt);
    serviceSays(TunnelSession::connecting, std::nullopt);
    serviceSays(TunnelSession::connected, std::nullopt);
    ASSERT_TRUE(parts.model->fullPhase().isOn());
    parts.model->disconnect();
    serviceSays(TunnelSession::disconnected, std::nullopt);
    EXPECT_EQ(parts.model->fullPhase(), Phase::off());
    EXPECT_EQ(message(), std::nullopt);
}

}  // namespace
}  // namespace vesk::serviceending
