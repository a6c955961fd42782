// The approval card: the installation prompt brought back, the service's
// update offered over a running tunnel, and the real activation with its
// password dialog played by the test.
#include "ConnectionUIFixture.h"
#include "StandInService.h"

#include "vpn/ServiceActivation.h"

#include <QFile>
#include <QTimer>

TEST_F(ConnectionUITest, ApprovalButtonBringsTheInstallationPromptBack) {
    ASSERT_TRUE(parts.addSetup());
    makeUI();
    model().connect();
    settle();
    parts.activation->askApproval();
    ASSERT_EQ(model().phase(), Kind::approving);
    ui->showFromMenuBar();
    EXPECT_TRUE(child("approvalCard")->isVisible());
    ASSERT_EQ(parts.activation->submitted.size(), 1);
    ui->panel()->approve();
    EXPECT_EQ(parts.activation->submitted.size(), 2) << "asked again";
    // A press of the orb stops waiting; the card goes and the prompt is not
    // asked for again.
    ui->panel()->toggle();
    EXPECT_EQ(model().phase(), Kind::off);
    EXPECT_FALSE(child("approvalCard")->isVisible());
    ui->panel()->approve();
    EXPECT_EQ(parts.activation->submitted.size(), 2);
}

// A tunnel up over a service of another build: the card offers the update
// in its own words and the tunnel stays up until the press has put the new
// service in place, which then restarts it.
TEST_F(ConnectionUITest, TheUpdateCardComesOverARunningTunnelAndOnlyTheUpdateInPlaceStopsIt) {
    ASSERT_TRUE(parts.addSetup());
    makeUI();
    connectUp();
    ui->showFromMenuBar();
    settle();
    EXPECT_FALSE(child("approvalCard")->isVisible());
    parts.activation->tellUpdateDue(true);
    settle();
    EXPECT_EQ(model().phase(), Kind::on);
    EXPECT_TRUE(child("approvalCard")->isVisible());
    EXPECT_EQ(child("approvalTitle")->property("text").toString(), "Обнови службу подключения");
    EXPECT_EQ(child("approvalText")->property("text").toString(),
              "Служба подключения обновится. В окне установки разреши Vesk поставить новую "
              "версию.");
    EXPECT_TRUE(child("approveButton")->isVisible());
    const int stopsBefore = int(parts.preferences->journal().count(QStringLiteral("stop")));
    ui->panel()->approve();
    parts.activation->askApproval();
    settle();
    // The password is asked first: the tunnel and the card stay meanwhile.
    EXPECT_EQ(parts.preferences->journal().count(QStringLiteral("stop")), stopsBefore);
    EXPECT_EQ(model().phase(), Kind::on);
    EXPECT_TRUE(child("approvalCard")->isVisible());
    parts.activation->tellUpdateDue(false);
    parts.activation->finish(platform::ExtensionActivation::completed);
    // Restarted once through the new service, its lock standing meanwhile.
    EXPECT_EQ(parts.preferences->journal().count(QStringLiteral("stop")), stopsBefore);
    EXPECT_EQ(parts.preferences->journal().count(QStringLiteral("stop for a restart")), 1);
    parts.session().setStatus(platform::TunnelSession::disconnected);
    settle();
    EXPECT_FALSE(child("approvalCard")->isVisible());
}

// The tunnel service's real activation, with the password dialog played by
// the test: it opens when the installation runs and stays until answered
// with pkexec's exit code.
class ServiceApprovalTest : public ConnectionUITest {
protected:
    struct Prompt {
        int opened = 0;
        std::optional<int> answer;
    };

    void SetUp() override {
        auto activation = std::make_shared<platform::ServiceActivation>(
            parts.dir.filePath(QStringLiteral("none.sock")));
        activation->setServiceProgram(parts.dir.filePath(QStringLiteral("vesk-tunneld")));
        activation->setCoreLookup([](const QString&) { return true; });
        activation->setStartWaitMs(60000);
        activation->setInstaller([prompt = prompt](QString, QString) { return dialog(prompt); });
        parts.realActivation = activation;
        parts.make();
    }
    void TearDown() override {
        prompt->answer = 126;
        ConnectionUITest::TearDown();
    }

    // Connects until the password dialog is open, pressing the card's
    // button when the dialog waits for it.
    void connectToThePrompt(int opened) {
        model().connect();
        // A click that lands while the card is still being laid out misses,
        // as it would for a user, who clicks again.
        ASSERT_TRUE(waitFor([&] {
            if (prompt->opened < opened && child("approveButton")->isVisible()) {
                settle();
                if (child("approveButton")->isVisible()) click("approveButton");
            }
            return prompt->opened == opened;
        }));
        ASSERT_TRUE(waitFor([&] { return model().promptOpen(); }));
    }

    // The dialog, open until the test answers it; the frame holds the
    // prompt, so a dialog answered after the fixture is gone ends quietly.
    static QCoro::Task<std::optional<int>> dialog(std::shared_ptr<Prompt> prompt) {
        ++prompt->opened;
        prompt->answer.reset();
        while (!prompt->answer) {
            QTimer pause;
            pause.setSingleShot(true);
            pause.start(5);
            co_await pause;
        }
        co_return *prompt->answer;
    }

    std::shared_ptr<Prompt> prompt = std::make_shared<Prompt>();
};

TEST_F(ServiceApprovalTest, AMissingCoreIsToldInTheServicesOwnWords) {
    ASSERT_TRUE(parts.addSetup());
    makeUI();
    ui->showFromMenuBar();
    connectToThePrompt(1);
    prompt->answer = 3;
    ASSERT_TRUE(waitFor([&] { return model().phase() == Kind::failed; }));
    settle();
    EXPECT_EQ(child("statusLine")->property("word").toString(), "Не подключилось");
    EXPECT_TRUE(child("message")->isVisible());
    EXPECT_EQ(child("message")->property("text").toString(),
              "Ядро подключения не найдено. Установи Xray и попробуй ещё раз.");
    EXPECT_FALSE(child("approvalCard")->isVisible());
}

TEST_F(ServiceApprovalTest, TheButtonStaysAwayWhileThePromptIsOpenAndADismissedOneCanComeBack) {
    ASSERT_TRUE(parts.addSetup());
    makeUI();
    ui->showFromMenuBar();
    connectToThePrompt(1);
    settle();
    EXPECT_EQ(model().phase(), Kind::approving);
    EXPECT_TRUE(child("approvalCard")->isVisible());
    EXPECT_FALSE(child("approveButton")->isVisible()) << "the dialog is already on the screen";
    ui->panel()->approve();
    settle();
    EXPECT_EQ(prompt->opened, 1) << "no second dialog over the first";

    prompt->answer = 126;
    ASSERT_TRUE(waitFor([&] { return model().phase() == Kind::failed; }));
    EXPECT_FALSE(model().promptOpen());
    EXPECT_EQ(model().word(), QStringLiteral("Не подключилось"));
    EXPECT_EQ(model().trouble(), QStringLiteral("Установку подключения отменили."));

    // The next try opens a new dialog.
    connectToThePrompt(2);
    settle();
    EXPECT_FALSE(child("approveButton")->isVisible());
    prompt->answer = 126;
    ASSERT_TRUE(waitFor([&] { return model().phase() == Kind::failed; }));
}

// Once the password is given the service starts, which takes a moment: the
// card says so and asks nothing again.
TEST_F(ServiceApprovalTest, WhileTheApprovedServiceStartsTheCardSaysSoInsteadOfAsking) {
    ASSERT_TRUE(parts.addSetup());
    makeUI();
    ui->showFromMenuBar();
    connectToThePrompt(1);
    prompt->answer = 0;
    ASSERT_TRUE(waitFor([&] { return model().serviceStarting(); }));
    settle();
    EXPECT_EQ(model().phase(), Kind::approving);
    EXPECT_TRUE(child("approvalCard")->isVisible());
    EXPECT_TRUE(child("approvalStarting")->isVisible());
    EXPECT_FALSE(child("approveButton")->isVisible());
    ui->panel()->approve();
    settle();
    EXPECT_EQ(prompt->opened, 1) << "no second password while the service starts";
}

// The update offered over a running tunnel, its password dialog dismissed:
// the tunnel was never stopped and runs on, and the card stays, to be
// pressed again.
TEST_F(ServiceApprovalTest, ADismissedUpdateDialogLeavesTheRunningTunnelAndTheCard) {
    // The installed service, answering as some build: without a program
    // beside the application any build is kept, and the tunnel comes up.
    const QString socket = parts.dir.filePath(QStringLiteral("none.sock"));
    quelt::test::StandInService service(socket);
    ASSERT_TRUE(service.isListening());
    service.answerVersion(QStringLiteral("0f").repeated(32));
    ASSERT_TRUE(parts.addSetup());
    makeUI();
    ui->showFromMenuBar();
    model().connect();
    ASSERT_TRUE(waitFor(
        [&] { return !parts.preferences->journal().filter(QStringLiteral("start ")).isEmpty(); }));
    parts.session().setStatus(platform::TunnelSession::connecting);
    parts.session().setStatus(platform::TunnelSession::connected);
    ASSERT_TRUE(waitFor([&] { return model().phase() == Kind::on; }));

    // This application's own service program is another build: the card
    // offers the update over the tunnel.
    QFile program(parts.dir.filePath(QStringLiteral("vesk-tunneld")));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("the service program beside this application");
    program.close();
    model().tunnel().checkExtension();
    ASSERT_TRUE(waitFor([&] { return child("approveButton")->isVisible(); }));
    const qsizetype stops = parts.preferences->journal().count(QStringLiteral("stop"));

    for (int opened = 1; opened <= 2; ++opened) {
        SCOPED_TRACE(opened);
        ASSERT_TRUE(waitFor([&] {
            if (prompt->opened < opened && child("approveButton")->isVisible()) {
                settle();
                if (child("approveButton")->isVisible()) click("approveButton");
            }
            return prompt->opened == opened;
        }));
        // Asked first: the tunnel runs on while the dialog is open.
        EXPECT_EQ(parts.preferences->journal().count(QStringLiteral("stop")), stops);
        EXPECT_EQ(model().phase(), Kind::on);
        prompt->answer = 126;
        ASSERT_TRUE(waitFor([&] { return !model().promptOpen(); }));
        settle();
        EXPECT_EQ(parts.preferences->journal().count(QStringLiteral("stop")), stops);
        EXPECT_EQ(model().phase(), Kind::on);
        EXPECT_EQ(child("statusLine")->property("word").toString(), "Подключено");
        EXPECT_TRUE(child("approvalCard")->isVisible());
        EXPECT_EQ(child("approvalTitle")->property("text").toString(), "Обнови службу подключения");
        EXPECT_TRUE(child("approveButton")->isVisible());
    }
}
