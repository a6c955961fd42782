// A machine without systemd where the program installed the tunnel service
// and the user has not started it yet (a quit, a reboot): the program
// started again knows what it installed (kept with its settings, checked
// against the installed file). The panel shows the command to start the
// service, never the card or a second password prompt. With
// VESK_SHELL_SHOTS naming a folder the panel is saved there (run once as is
// and once with QT_SCALE_FACTOR=2).
#include "tray/ConnectionUI.h"

#include "ConnectionParts.h"
#include "StandInService.h"
#include "TestSupport.h"
#include "TrayOverParts.h"
#include "WithoutSystemd.h"

#include "base/JsonSettings.h"
#include "tray/ConnectionPanelSource.h"
#include "vpn/ServiceActivation.h"

#include <QDir>
#include <QFileInfo>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <unistd.h>

namespace vesk::installedrestart {
namespace {

using namespace Qt::StringLiterals;
using PanelPhase = ConnectionModel::PhaseKind;
using quelt::test::settle;
using quelt::test::waitFor;

class InstalledServiceRestartTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(machine_.isValid());
        bundled_ = machine_.filePath(u"Vesk/vesk-tunneld"_s);
        installed_ = machine_.filePath(u"libexec/vesk/vesk-tunneld"_s);
        ASSERT_FALSE(quelt::test::placeServiceProgram(bundled_).isEmpty());
    }
    void TearDown() override {
        ui.reset();
        parts.reset();
    }

    // The program as it starts: its settings are the machine's one file,
    // the service's socket is never served (nobody started the service).
    void launch() {
        ui.reset();
        // One keychain at a time: the parts before go first.
        parts.reset();
        parts = std::make_unique<test::ConnectionParts>();
        parts->defaults = std::shared_ptr<QSettings>(
            quelt::JsonSettings::open(machine_.filePath(u"settings.json"_s)));
        auto activation =
            std::make_shared<platform::ServiceActivation>(machine_.filePath(u"run/tunnel.sock"_s));
        activation->setSettings(parts->defaults);
        // The password prompt's stand-in approves.
        quelt::test::withoutSystemd(*activation, machine_.path(), bundled_, installed_, prompts);
        QObject::connect(activation.get(), &platform::ExtensionActivation::needsApproval,
                         [this] { ++cards; });
        parts->realActivation = activation;
        parts->make();
        if (!parts->model->setup()->profile().config()) {
            ASSERT_TRUE(parts->addSetup());
        }
        ui = test::openTray(*parts);
    }

    QQuickItem* child(const char* name) {
        return ui->panelItem()->findChild<QQuickItem*>(QString::fromLatin1(name));
    }

    void shoot(const QString& name) { test::shootPanel(*ui, name); }

    QTemporaryDir machine_;
    QString bundled_;
    QString installed_;
    std::unique_ptr<test::ConnectionParts> parts;
    std::unique_ptr<ConnectionUI> ui;
    int prompts = 0;
    int cards = 0;
};

TEST_F(InstalledServiceRestartTest, TheProgramStartedAgainShowsTheStartCommandAndAsksNothing) {
    const QString words = platform::ServiceActivation::startItYourself(::getuid());
    // The first connect: the card, its press, the password, the
    // installation; the panel says what to run.
    ASSERT_NO_FATAL_FAILURE(launch());
    parts->model->connect();
    ASSERT_TRUE(waitFor([&] { return parts->model->phase() == PanelPhase::approving; }));
    ui->panel()->approve();
    ASSERT_TRUE(waitFor([&] { return parts->model->phase() == PanelPhase::failed; }));
    ASSERT_EQ(prompts, 1);
    ASSERT_EQ(parts->model->trouble(), std::optional(words));

    // Quit and started again, the service still not started.
    ASSERT_NO_FATAL_FAILURE(launch());
    parts->model->connect();
    ASSERT_TRUE(waitFor([&] { return parts->model->phase() == PanelPhase::failed; }));
    settle();
    EXPECT_EQ(prompts, 1) << "the password was asked again";
    EXPECT_EQ(cards, 1) << "the installation was offered again";
    EXPECT_EQ(parts->model->trouble(), std::optional(words));
    EXPECT_FALSE(child("approvalCard")->isVisible());
    EXPECT_TRUE(child("message")->isVisible());
    EXPECT_EQ(child("message")->property("text").toString().remove(QChar(0x2060)), words);
    EXPECT_TRUE(child("startCommand")->isVisible());
    EXPECT_EQ(ui->panel()->commands(),
              QStringList{platform::ServiceActivation::startByHand(::getuid())});
    shoot(u"restart-without-systemd"_s);
}

}  // namespace
}  // namespace vesk::installedrestart
