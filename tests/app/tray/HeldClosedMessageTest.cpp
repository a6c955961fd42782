// A kept-on tunnel the service holds closed without its core (a saved start
// this build refuses, a core it starts again) is "connecting" with the
// service's sentence: the panel shows the sentence under the status, and
// follows it as it changes, until the tunnel is up or the user stops it.
#include "InstalledServiceFixture.h"

namespace vesk::heldclosed {
namespace {

using namespace Qt::StringLiterals;

// The sentences as the service words them.
const QString keptStartRefused =
    u"Сеть закрыта: эта версия службы не принимает сохранённое подключение — в настройке "
    u"посторонний вход «socks». Подключись заново: выключи и снова включи подключение (или "
    u"выключи «Включать автоматически», чтобы открыть сеть)."_s;
const QString coreRetried =
    u"Ядро подключения остановилось. Сеть закрыта, пока оно не заработает; запускаю его снова "
    u"(попытка 1). Если не помогает — обнови Xray или выключи подключение."_s;

class HeldClosedMessage : public test::InstalledServiceTest {};

TEST_F(HeldClosedMessage, ARefusedKeptStartIsShownUntilTheUserStopsIt) {
    serviceSays(TunnelSession::connecting, keptStartRefused);
    EXPECT_EQ(parts.model->fullPhase(), Phase::starting());
    EXPECT_EQ(message(), std::optional(keptStartRefused));

    // The power button stops it; the service lets the network go.
    parts.model->toggle();
    serviceSays(TunnelSession::disconnected, std::nullopt);
    EXPECT_EQ(parts.model->fullPhase(), Phase::off());
    EXPECT_EQ(message(), std::nullopt);
}

TEST_F(HeldClosedMessage, ARetriedCoreIsShownUntilTheTunnelIsUp) {
    serviceSays(TunnelSession::connecting, keptStartRefused);
    ASSERT_EQ(message(), std::optional(keptStartRefused));
    // The sentence changes while the status stays: the panel follows it.
    serviceSays(TunnelSession::connecting, coreRetried);
    EXPECT_EQ(parts.model->fullPhase(), Phase::starting());
    EXPECT_EQ(message(), std::optional(coreRetried));

    serviceSays(TunnelSession::connected, std::nullopt);
    EXPECT_TRUE(parts.model->fullPhase().isOn());
    EXPECT_EQ(message(), std::nullopt);
}

}  // namespace
}  // namespace vesk::heldclosed
