// Every failed attempt says why: whichever road leads to «Не подключилось»,
// a sentence with its cause and the next step stands under it. Each
// decision of the connect road is written to the tunnel's log, so that a
// failure met on someone's machine names itself.
#include "CategoryLog.h"
#include "InstalledServiceFixture.h"
#include "TestSupport.h"

#include "vpn/ServiceActivation.h"

#include <QLoggingCategory>
#include <QMutex>

#include <gtest/gtest.h>

namespace vesk::failuresentences {
namespace {

using namespace Qt::StringLiterals;
using quelt::test::CategoryLog;
using quelt::test::settle;

class FailureSentencesTest : public test::InstalledServiceTest {};

const QString notConnected = u"Не подключилось"_s;

// A start refused outside the tunnel service's words (another layer's
// error, with or without its own sentence): the failure still says why.
TEST_F(FailureSentencesTest, AStartRefusedOutsideTheServicesWordsSaysWhy) {
    const struct {
        const char* what;
        platform::TunnelError error;
        QString sentence;
    } cases[] = {
        {"no words",
         {u"SomeLayer"_s, 4, {}},
         u"Служба подключения не приняла запуск. Подключись ещё раз — Vesk проверит её заново."_s},
        {"blank words",
         {u"SomeLayer"_s, 4, u"  "_s},
         u"Служба подключения не приняла запуск. Подключись ещё раз — Vesk проверит её заново."_s},
        // Another layer's words are not the user's.
        {"its own words",
         {u"SomeLayer"_s, 9, u"start refused by the layer"_s},
         u"Служба подключения не приняла запуск. Подключись ещё раз — Vesk проверит её заново."_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CategoryLog log("app.quelt.mac.tunnel");
        parts.session().startError = c.error;
        parts.model->connect();
        settle();
        EXPECT_EQ(parts.model->fullPhase(), Phase::failed(notConnected));
        EXPECT_EQ(parts.model->trouble(), std::optional(c.sentence));
        EXPECT_TRUE(log.has(u"start refused"_s)) << log.all().toStdString();
        EXPECT_TRUE(log.has(u"connect road: failed: "_s + c.sentence)) << log.all().toStdString();
        parts.session().startError.reset();
    }
}

// The tunnel on its way up goes down and the service gives no reason: the
// failure says so, and what to do.
TEST_F(FailureSentencesTest, ATunnelLostOnItsWayUpWithoutAReasonSaysSo) {
    CategoryLog log("app.quelt.mac.tunnel");
    parts.model->connect();
    settle();
    EXPECT_TRUE(log.has(u"start accepted"_s)) << log.all().toStdString();
    parts.session().setStatus(TunnelSession::connecting);
    settle();
    parts.session().setStatus(TunnelSession::disconnected);
    settle();
    EXPECT_EQ(parts.model->fullPhase(), Phase::failed(notConnected));
    const QString lost =
        u"Подключение оборвалось, пока устанавливалось, и служба не назвала "
        u"причину. Попробуй ещё раз."_s;
    EXPECT_EQ(parts.model->trouble(), std::optional(lost));
    // Each status handed on, and the decision, are in the log.
    EXPECT_TRUE(log.has(u"tunnel status handed on: connecting"_s)) << log.all().toStdString();
    EXPECT_TRUE(log.has(u"tunnel status handed on: off"_s)) << log.all().toStdString();
    EXPECT_TRUE(log.has(u"the tunnel went down on its way up: "_s + lost))
        << log.all().toStdString();

    // With the service's reason, that reason is the sentence.
    parts.model->connect();
    settle();
    parts.session().setStatus(TunnelSession::connecting);
    settle();
    const QString reason = u"Ядро подключения не запустилось вовремя. Попробуй ещё раз."_s;
    parts.session().setReason(reason);
    parts.session().setStatus(TunnelSession::disconnected);
    settle();
    EXPECT_EQ(parts.model->fullPhase(), Phase::failed(notConnected));
    EXPECT_EQ(parts.model->trouble(), std::optional(reason));
}

// The activation's failure in the service's words (what to run where no
// service manager starts it) is the sentence; it goes once the activation
// is done after all.
TEST_F(FailureSentencesTest, TheActivationsSentenceGoesOnceTheActivationIsDone) {
    parts.model->tunnel().cancelInstall();
    settle();
    CategoryLog log("app.quelt.mac.tunnel");
    parts.model->connect();
    settle();
    const QString words = platform::ServiceActivation::startItYourself(1000);
    parts.activation->fail(platform::ServiceActivation::serviceDomain(), 9, words);
    settle();
    EXPECT_EQ(parts.model->fullPhase(), Phase::failed(notConnected));
    EXPECT_EQ(parts.model->trouble(), std::optional(words));
    EXPECT_TRUE(log.has(u"connect road: failed: "_s + words)) << log.all().toStdString();
    // The service started by hand answers: the activation says it is done,
    // the sentence goes and the connect the user asked for goes on.
    const int starts = parts.session().starts();
    parts.activation->finish();
    settle();
    EXPECT_EQ(parts.model->trouble(), std::nullopt);
    EXPECT_EQ(parts.model->fullPhase(), Phase::starting());
    EXPECT_EQ(parts.session().starts(), starts + 1);
    EXPECT_TRUE(log.has(u"the service answers now, connecting"_s)) << log.all().toStdString();
}

}  // namespace
}  // namespace vesk::failuresentences
