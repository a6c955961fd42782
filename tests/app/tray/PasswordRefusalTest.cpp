// The tunnel service's password prompt refused or dismissed, as the user
// meets it on the panel: the reason is said in a sentence under the status
// line, and the status word (which the booster's connection button shows
// too) stays a short label. An approved update left to the user to start
// takes its card away and shows its commands. With VESK_SHELL_SHOTS naming
// a folder the refusal and the update's message are saved there (run once
// as is and once with QT_SCALE_FACTOR=2).
#include "tray/ConnectionUI.h"

#include "ConnectionParts.h"
#include "TestSupport.h"
#include "TrayOverParts.h"

#include "tray/ConnectionPanelSource.h"
#include "tunnel/TunnelWire.h"
#include "vpn/ServiceActivation.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <unistd.h>

using namespace vesk;
using Kind = ConnectionModel::PhaseKind;
using quelt::test::settle;
using quelt::test::waitFor;

namespace {

// pkexec's answers when the user refuses the password and when the user
// closes its window.
constexpr int notAuthorized = 127;
constexpr int dismissed = 126;

class PasswordRefusalTest : public ::testing::Test {
protected:
    // The real activation of the tunnel service; the password prompt is a
    // stand-in that answers `answer` at once. No service answers.
    void make(int answer) {
        auto activation = std::make_shared<platform::ServiceActivation>(
            parts->dir.filePath(QStringLiteral("none.sock")));
        activation->setServiceProgram(parts->dir.filePath(QStringLiteral("vesk-tunneld")));
        activation->setCoreLookup([](const QString&) { return true; });
        activation->setInstaller(
            [this, answer](QString, QString) -> QCoro::Task<std::optional<int>> {
                ++prompts;
                co_return answer;
            });
        parts->realActivation = activation;
        parts->make();
        ASSERT_TRUE(parts->addSetup());
        ui = test::openTray(*parts);
    }
    void TearDown() override { ui.reset(); }

    void shoot(const QString& name) { test::shootPanel(*ui, name); }

    // A first connect, the card's press, and the prompt answered with
    // `answer`: the connection failed, said under a short status word.
    void promptAnswered(int answer) {
        make(answer);
        parts->model->connect();
        ASSERT_TRUE(waitFor([&] { return parts->model->phase() == Kind::approving; }));
        // The card's press opens the prompt, which the stand-in answers.
        ui->panel()->approve();
        ASSERT_TRUE(waitFor([&] { return parts->model->phase() == Kind::failed; }));
        settle();
        EXPECT_EQ(prompts, 1);
        EXPECT_EQ(parts->model->word(), std::optional<QString>(QStringLiteral("Не подключилось")))
            << "the booster's connection button shows this word";
        EXPECT_EQ(child("statusLine")->property("word").toString(), "Не подключилось");
        EXPECT_TRUE(child("message")->isVisible());
        EXPECT_FALSE(child("approvalCard")->isVisible());
    }

    QQuickItem* child(const char* name) {
        return ui->panelItem()->findChild<QQuickItem*>(QString::fromLatin1(name));
    }

    std::unique_ptr<test::ConnectionParts> parts = std::make_unique<test::ConnectionParts>();
    std::unique_ptr<ConnectionUI> ui;
    int prompts = 0;
};

TEST_F(PasswordRefusalTest, ARefusedPasswordIsSaidInASentenceUnderAShortWord) {
    promptAnswered(notAuthorized);
    EXPECT_EQ(child("message")->property("text").toString(),
              "Система не дала разрешения. Попробуй ещё раз.");
    shoot(QStringLiteral("password-refused"));
}

TEST_F(PasswordRefusalTest, ADismissedPromptIsSaidInASentenceUnderAShortWord) {
    promptAnswered(dismissed);
    EXPECT_EQ(child("message")->property("text").toString(), "Установку подключения отменили.");
}

// The update offered over a running tunnel, its password refused: the
// tunnel runs on, and the refusal is said (a dismissed prompt is the user's
// own choice and says nothing).
TEST_F(PasswordRefusalTest, ARefusedUpdatePasswordIsSaidWithTheTunnelStillUp) {
    parts->make();
    ASSERT_TRUE(parts->addSetup());
    ui = test::openTray(*parts);
    parts->connectUp();
    ASSERT_TRUE(waitFor([&] { return parts->model->phase() == Kind::on; }));
    const auto press = [&](qint64 code) {
        parts->activation->tellUpdateDue(true);
        settle();
        ASSERT_TRUE(child("approveButton")->isVisible());
        ui->panel()->approve();
        parts->activation->askApproval();
        parts->activation->fail(platform::TunnelError::extensionDomain(), code);
        settle();
    };

    press(platform::TunnelError::requestCanceled);
    EXPECT_EQ(parts->model->phase(), Kind::on);
    EXPECT_FALSE(child("message")->isVisible());

    press(platform::TunnelError::authorizationRequired);
    EXPECT_EQ(parts->model->phase(), Kind::on);
    EXPECT_TRUE(child("message")->isVisible());
    EXPECT_EQ(child("message")->property("text").toString(),
              "Система не дала разрешения. Попробуй ещё раз.");
    EXPECT_TRUE(child("approvalCard")->isVisible()) << "the update is still to be done";

    // Approved now, and installed where no service manager starts it: the
    // card goes, the message tells what to run, and each command shows.
    ui->panel()->approve();
    parts->activation->askApproval();
    parts->activation->tellUpdateDue(false);
    const QString words = platform::ServiceActivation::replaceItYourself(::getuid());
    parts->activation->fail(platform::ServiceActivation::serviceDomain(),
                            qint64(quelt::TunnelWire::ErrorCode::serviceSilent), words);
    settle();
    EXPECT_EQ(parts->model->phase(), Kind::on);
    EXPECT_FALSE(child("approvalCard")->isVisible());
    EXPECT_EQ(child("message")->property("text").toString().remove(QChar(0x2060)), words);
    EXPECT_TRUE(child("startCommand")->isVisible());
    EXPECT_EQ(ui->panel()->commands(), platform::ServiceActivation::commandsIn(words));
    shoot(QStringLiteral("update-left-to-the-user"));
}

}  // namespace
