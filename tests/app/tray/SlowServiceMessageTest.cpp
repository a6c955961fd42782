// The panel while a connect waits on a tunnel service that took the
// connection and answers only after 20 s: after a few seconds its message
// says that the service answers slowly and that the connect goes on; once
// the service has answered the sentence goes, and the connect completes.
#include "SlowServiceFixture.h"

#include "tray/ConnectionPanel.h"
#include "tray/ConnectionPanelSource.h"

namespace vesk::slowservice {
namespace {

class SlowServiceMessage : public SlowServiceTest {};

TEST_F(SlowServiceMessage, ThePanelSaysTheServiceIsSlowUntilItAnswers) {
    ASSERT_NO_FATAL_FAILURE(make());
    ConnectionPanelSource panel(*parts->model, nullptr, nullptr, true, {});
    const QString sentence = ConnectionPanel::slowServiceSentence();
    EXPECT_EQ(sentence, u"Служба подключения отвечает медленно — подключение продолжается."_s);
    // Every message the panel showed, in order.
    QStringList shown;
    QObject::connect(&panel, &ConnectionPanelSource::changed, [&] {
        const QString now = panel.showsMessage() ? panel.message() : QString();
        if (shown.isEmpty() || shown.last() != now) shown.append(now);
    });
    quelt::test::StandInService service(socket_);
    ASSERT_TRUE(service.isListening());
    service.answerVersion(bundledBuild_);
    service.delay(Operation::version, 20000);
    parts->model->connect();
    ASSERT_TRUE(waitFor([&] { return service.asked(Operation::version) >= 1; }));

    // The sentence comes while the service is still to answer.
    ASSERT_TRUE(waitFor(
        [&] { return panel.message() == sentence || service.answered(Operation::version) > 0; },
        60000));
    EXPECT_EQ(service.answered(Operation::version), 0) << "the sentence came only after the answer";
    EXPECT_TRUE(panel.showsMessage());
    EXPECT_EQ(parts->model->phase(), PanelPhase::starting);
    EXPECT_EQ(parts->model->word(), std::optional(u"Подключаю"_s));

    // Answered: the connect goes on, and the sentence goes.
    ASSERT_TRUE(waitFor([&] { return started(); }, 80000));
    EXPECT_GE(service.answered(Operation::version), 1);
    EXPECT_NE(panel.message(), sentence);
    parts->session().setStatus(platform::TunnelSession::connecting);
    parts->session().setStatus(platform::TunnelSession::connected);
    ASSERT_TRUE(waitFor([&] { return parts->model->phase() == PanelPhase::on; }));
    EXPECT_FALSE(panel.showsMessage()) << panel.message().toStdString();
    EXPECT_EQ(shown.count(sentence), 1) << shown.join(u" | "_s).toStdString();
    EXPECT_EQ(cards, 0);
    EXPECT_EQ(prompts, 0);
}

// The sentence is the panel's message only while connecting, and never in
// place of a trouble.
TEST(SlowServiceSentence, StandsOnlyWhereNothingMoreUrgentDoes) {
    const QString sentence = ConnectionPanel::slowServiceSentence();
    const std::optional<QString> trouble = u"Служба подключения не отвечает."_s;
    const std::optional<QString> note = u"Подписка закончилась"_s;
    struct Case {
        std::optional<QString> trouble;
        std::optional<QString> note;
        bool slow;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, true, sentence},
        {std::nullopt, note, true, sentence},
        {trouble, note, true, trouble},
        {std::nullopt, note, false, note},
        {std::nullopt, std::nullopt, false, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConnectionPanel::message(c.trouble, c.note, c.slow), c.expected);
}

}  // namespace
}  // namespace vesk::slowservice
