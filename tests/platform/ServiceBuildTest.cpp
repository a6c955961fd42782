// The build of the installed service: the same build as the one beside the
// application is kept, any other is replaced after the user's press, and a
// look at it only tells whether an update is due.
#include "ServiceTunnelFixture.h"

#include "vpn/ServiceRequest.h"

#include <QCoreApplication>
#include <QFile>
#include <QObject>

namespace vesk::platform::servicetunnel {
namespace {

// The build the application would install is the SHA-256 of the program
// beside it; a service that answers as another build, older or newer, or
// too old to tell its build, is replaced through the card, its press and
// the installation step, and only the new build's answer ends the wait.
TEST_F(ServiceTunnelTest, OnlyTheBundlesBuildIsKeptAnyOtherIsReplacedAfterThePress) {
    const QString program = folder_.filePath(u"Vesk/vesk-tunneld"_s);
    const QString build = quelt::test::placeServiceProgram(program);
    ASSERT_FALSE(build.isEmpty());
    const QJsonObject same = versionAnswer(build);

    const struct {
        const char* what;
        QJsonObject installed;
        bool kept;
        // What the card said before the press (the update's words), and
        // after the installation.
        QList<bool> due;
        // What answers once the installation step ran; nothing: the old
        // service goes on answering.
        std::optional<QJsonObject> afterwards;
    } cases[] = {
        {"the same build", same, true, {false}, std::nullopt},
        {"an older build", versionAnswer(sha256("an older program")), false, {true, false}, same},
        {"a newer build", versionAnswer(u"f0"_s.repeated(32)), false, {true, false}, same},
        {"a service without the build",
         QJsonObject{{u"ok"_s, true}, {u"version"_s, 1}},
         false,
         {true, false},
         same},
        {"the same build in capitals", versionAnswer(build.toUpper()), false, {true, false}, same},
        // The card goes once the installation ran: only the new service's
        // start is left, which no second password would do.
        {"an old service that is never replaced",
         versionAnswer(sha256("an older program")),
         false,
         {true, false},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StandInService service(socket_);
        ASSERT_TRUE(service.isListening());
        service.answer(Operation::version, c.installed);
        ServiceActivation activation(socket_);
        activation.setStartWaitMs(700);
        activation.setCore(u"/opt/core/xray"_s);
        activation.setCoreLookup([](const QString&) { return true; });
        activation.setSystemdFolder(QDir::rootPath());
        activation.setServiceProgram(program);
        QStringList asked;
        activation.setInstaller(
            [&](QString installed, QString core) -> QCoro::Task<std::optional<int>> {
                asked = {installed, core};
                if (c.afterwards) service.answer(Operation::version, *c.afterwards);
                co_return 0;
            });
        QList<bool> due;
        QObject::connect(&activation, &ExtensionActivation::updateDue,
                         [&](bool now) { due.append(now); });
        int dueAtApproval = -1;
        QObject::connect(&activation, &ExtensionActivation::needsApproval,
                         [&] { dueAtApproval = int(due.value(due.size() - 1, false)); });
        Outcome outcome(activation);
        activation.submitActivation(u"app.quelt.mac.tunnel"_s);
        if (c.kept) {
            waitFor([&] { return outcome.ended(); });
            EXPECT_EQ(outcome.finished, QList<int>{ExtensionActivation::completed});
            EXPECT_EQ(outcome.approvals, 0);
            EXPECT_TRUE(asked.isEmpty());
            EXPECT_EQ(due, c.due);
            continue;
        }
        waitFor([&] { return outcome.approvals == 1; });
        ASSERT_EQ(outcome.approvals, 1);
        // The card asked in the update's words; nothing ran before the press.
        EXPECT_EQ(dueAtApproval, 1);
        EXPECT_TRUE(asked.isEmpty());
        EXPECT_FALSE(outcome.ended());
        activation.submitActivation(u"app.quelt.mac.tunnel"_s);
        waitFor([&] { return outcome.ended(); });
        EXPECT_EQ(asked, (QStringList{program, u"/opt/core/xray"_s}));
        EXPECT_EQ(due, c.due);
        if (c.afterwards) {
            EXPECT_EQ(outcome.finished, QList<int>{ExtensionActivation::completed});
            EXPECT_TRUE(outcome.failed.isEmpty());
        } else {
            EXPECT_TRUE(outcome.finished.isEmpty());
            const TunnelError silent{ServiceActivation::serviceDomain(), 9,
                                     u"Служба подключения установлена, но не запустилась."_s};
            EXPECT_EQ(outcome.failed, QList<TunnelError>{silent});
        }
    }
}

// Where systemd does not run, the service installed by an update is not
// started by anyone, and the older one still answers: the sentence says to
// start the new one as root, which takes over from the older one. It never
// says to stop the older one first: that would lift a kept-on tunnel's lock
// until the user connected again.
TEST_F(ServiceTunnelTest, WithoutSystemdAnUpdateSaysToStartTheNewServiceWhichTakesOver) {
    const QString program = folder_.filePath(u"Vesk/vesk-tunneld"_s);
    ASSERT_FALSE(quelt::test::placeServiceProgram(program).isEmpty());
    StandInService older(socket_);
    ASSERT_TRUE(older.isListening());
    older.answerVersion(sha256("an older program"));

    QTemporaryDir machine;
    ASSERT_TRUE(machine.isValid());
    ServiceActivation activation(socket_);
    activation.setStartWaitMs(500);
    activation.setServiceProgram(program);
    activation.setCoreLookup([](const QString&) { return true; });
    activation.setSystemdFolder(machine.filePath(u"none"_s));
    activation.setInstaller(
        [](QString, QString) -> QCoro::Task<std::optional<int>> { co_return 0; });
    Outcome outcome(activation);
    activation.submitActivation(u"app.quelt.mac.tunnel"_s);
    waitFor([&] { return outcome.approvals == 1; });
    activation.submitActivation(u"app.quelt.mac.tunnel"_s);
    waitFor([&] { return outcome.ended(); });
    ASSERT_EQ(outcome.failed.size(), 1);
    EXPECT_EQ(outcome.failed.first().code, 9);
    EXPECT_EQ(outcome.failed.first().description,
              u"Служба подключения обновлена, но systemd здесь не перезапускает её, и прежняя "
              u"служба ещё работает. Запусти новую от имени root: "
              u"/usr/local/libexec/vesk/vesk-tunneld --allow-uid "_s +
                  QString::number(::getuid()) +
                  u" — она сменит прежнюю, не открывая сеть в промежутке. Если подключение не "
                  u"вернётся само, подключись снова."_s);
    EXPECT_FALSE(outcome.failed.first().description.contains(u"--stop"_s));
}

// Looking at the installed service asks nothing and installs nothing: it
// only tells whether an update is due. A silent service is no update.
TEST_F(ServiceTunnelTest, TheCheckOfTheInstalledServiceOnlyTellsWhetherAnUpdateIsDue) {
    const QString program = QCoreApplication::applicationFilePath();
    const struct {
        const char* what;
        std::optional<QJsonObject> installed;  // none: nothing answers
        QList<bool> due;
    } cases[] = {
        {"the running program's build", std::nullopt, {false}},
        {"another build", versionAnswer(sha256("another program")), {true}},
        {"no build", QJsonObject{{u"ok"_s, true}, {u"version"_s, 1}}, {true}},
        {"a refusal",
         quelt::TunnelWire::refusal(quelt::TunnelWire::ErrorCode::notAllowed, u"-"_s),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<StandInService> fake;
        if (c.installed) {
            service_.reset();
            fake = std::make_unique<StandInService>(socket_);
            fake->answer(Operation::version, *c.installed);
        } else {
            // The real service, whose program is the one the application
            // would install.
            startService();
        }
        ServiceActivation activation(socket_);
        activation.setServiceProgram(program);
        int approvals = 0;
        QObject::connect(&activation, &ExtensionActivation::needsApproval, [&] { ++approvals; });
        QList<bool> due;
        QObject::connect(&activation, &ExtensionActivation::updateDue,
                         [&](bool now) { due.append(now); });
        activation.checkInstalled();
        if (c.due.isEmpty()) {
            // Nothing is told: once the answer is out, the time a slow
            // machine takes to read it passes without a word.
            ASSERT_TRUE(waitFor([&] { return fake->answered(Operation::version) > 0; }, 30000));
            waitFor([&] { return !due.isEmpty(); }, 10000);
        } else {
            waitFor([&] { return !due.isEmpty(); }, 30000);
        }
        EXPECT_EQ(due, c.due);
        EXPECT_EQ(approvals, 0);
        service_.reset();
    }
}

// The service tells which build it is: the SHA-256 of the program it runs.
TEST_F(ServiceTunnelTest, TheServiceTellsTheBuildOfItsOwnProgram) {
    startService();
    QFile self(QCoreApplication::applicationFilePath());
    ASSERT_TRUE(self.open(QIODevice::ReadOnly));
    const std::optional<QJsonObject> answer = quelt::test::run(ServiceRequest::ask(
        socket_, quelt::TunnelWire::request(quelt::TunnelWire::Operation::version), 30000));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(quelt::TunnelWire::versionOf(*answer),
              (quelt::TunnelWire::VersionReport{quelt::TunnelWire::protocolVersion,
                                                sha256(self.readAll())}));
    EXPECT_EQ(quelt::test::run(ServiceActivation::buildOf(self.fileName())),
              answer->value(u"build"_s).toString());
    EXPECT_EQ(quelt::test::run(ServiceActivation::buildOf(folder_.filePath(u"missing"_s))),
              std::nullopt);
}

}  // namespace
}  // namespace vesk::platform::servicetunnel
