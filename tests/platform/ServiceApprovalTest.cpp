// The activation of the tunnel service: when the user's approval is asked,
// what the installation step's outcome tells, and what is told before
// anything is asked.
#include "ServiceTunnelFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>

namespace vesk::platform::servicetunnel {
namespace {

// The service already answers when the request comes, so one submitActivation is enough: it
// completes without an approval and without the installer.
TEST_F(ServiceTunnelTest, AnInstalledServiceNeedsNoApproval) {
    startService();
    ServiceActivation activation(socket_);
    // The copy the application would install is the very program the
    // service runs from: the same build.
    activation.setServiceProgram(QCoreApplication::applicationFilePath());
    bool installerRan = false;
    activation.setInstaller([&](QString, QString) -> QCoro::Task<std::optional<int>> {
        installerRan = true;
        co_return 0;
    });
    Outcome outcome(activation);
    activation.submitActivation(u"app.quelt.mac.tunnel"_s);
    EXPECT_FALSE(outcome.ended());  // never from inside the request
    waitFor([&] { return outcome.ended(); });
    EXPECT_EQ(outcome.finished, QList<int>{ExtensionActivation::completed});
    EXPECT_EQ(outcome.approvals, 0);
    EXPECT_FALSE(installerRan);
}

// The first request may go no further than asking for approval. The installer belongs to the
// second submitActivation, which stands for the user's press, and even that looks for the service
// first.
TEST_F(ServiceTunnelTest, ASilentServiceNeverOpensThePasswordPromptByItself) {
    service_.reset();
    ServiceActivation activation(socket_);
    activation.setServiceProgram(u"/opt/vesk/vesk-tunneld"_s);
    // The core has to be found, or the request would end with the missing core failure and never
    // reach the approval.
    activation.setCoreLookup([](const QString&) { return true; });
    int installs = 0;
    activation.setInstaller([&](QString, QString) -> QCoro::Task<std::optional<int>> {
        ++installs;
        // 126 is the exit that ends an activation as canceled, so an installer started too early
        // would show both in the count and in outcome.ended().
        co_return 126;
    });
    Outcome outcome(activation);
    activation.submitActivation(u"app.quelt.mac.tunnel"_s);
    waitFor([&] { return outcome.approvals == 1; });
    // However long the user takes, nothing asks for the password.
    QElapsedTimer clock;
    clock.start();
    // The condition is the clock alone: the test stays here for over 1500 ms to give an unasked
    // installation the time to show up.
    waitFor([&] { return clock.elapsed() > 1500; });
    EXPECT_EQ(installs, 0);
    EXPECT_FALSE(outcome.ended());

    // The service came up meanwhile: the press finds it, and asks nothing.
    startService();
    activation.submitActivation(u"app.quelt.mac.tunnel"_s);
    waitFor([&] { return outcome.ended(); });
    EXPECT_EQ(installs, 0);
    EXPECT_EQ(outcome.finished, QList<int>{ExtensionActivation::completed});
}

// Each row goes through the same two steps, a request that asks for approval and a press that runs
// the installer, and then compares the one result with the row. Exit code 0 stands in two rows
// because it is not yet a success: with no service answering afterwards it ends as failure 9, and
// with the service up it ends as completed.
TEST_F(ServiceTunnelTest, TheInstallationsOutcomeIsTheActivations) {
    const struct {
        // Empty when the step gave no exit code at all, which is told as pkexec missing.
        std::optional<int> exitCode;
        std::optional<TunnelError> failure;  // none: finished
    } cases[] = {
        {126, TunnelError{TunnelError::extensionDomain(), TunnelError::requestCanceled, {}}},
        {127, TunnelError{TunnelError::extensionDomain(), TunnelError::authorizationRequired, {}}},
        {3, TunnelError{ServiceActivation::serviceDomain(), 3,
                        u"Ядро подключения не найдено. Установи Xray и попробуй ещё раз."_s}},
        {6, TunnelError{ServiceActivation::serviceDomain(), 12,
                        u"Ядро подключения небезопасно: его может подменить не только "
                        u"администратор. Установи Xray от имени root в /usr/local/bin и "
                        u"попробуй ещё раз."_s}},
        {std::nullopt,
         TunnelError{ServiceActivation::serviceDomain(), 7,
                     u"Для установки подключения нужен pkexec: установи пакет pkexec и "
                     u"попробуй ещё раз."_s}},
        {0, TunnelError{ServiceActivation::serviceDomain(), 9,
                        u"Служба подключения установлена, но не запустилась."_s}},
        {5, TunnelError{ServiceActivation::serviceDomain(), 11,
                        u"Служба подключения рядом с Vesk не от этой версии Vesk. "
                        u"Переустанови Vesk."_s}},
        {7, TunnelError{ServiceActivation::serviceDomain(), 8,
                        u"Папка службы подключения /usr/local/libexec/vesk небезопасна: это "
                        u"ссылка или её может менять не только администратор. Удали её от имени "
                        u"root и попробуй ещё раз."_s}},
        {0, std::nullopt},  // the installed service starts
    };
    for (const auto& c : cases) {
        // Every row begins with no service and a new activation, so neither a running service nor
        // an approval already given carries over from the row before.
        service_.reset();
        ServiceActivation activation(socket_);
        // Bounds the wait for the service after exit code 0. The row expecting failure 9 has to
        // sit through it, as nothing starts there.
        activation.setStartWaitMs(500);
        activation.setCore(u"/opt/core/xray"_s);
        // Only the exact path set above is found; a lookup of any other core would end the request
        // before the approval.
        activation.setCoreLookup([](const QString& core) { return core == u"/opt/core/xray"; });
        // Any folder that exists counts as systemd being there. With a missing one, failure 9
        // would carry the text on starting the service by hand instead of the one in the table.
        activation.setSystemdFolder(QDir::rootPath());
        activation.setServiceProgram(u"/opt/vesk/vesk-tunneld"_s);
        QStringList asked;
        const bool starts = !c.failure.has_value();
        // The row and the flag are captured by value and the arguments taken by value, so the
        // coroutine does not depend on the loop's reference or on the caller's strings.
        activation.setInstaller(
            [&, c, starts](QString program, QString core) -> QCoro::Task<std::optional<int>> {
                asked = {program, core};
                // Comes ahead of the exit code, so the service is already up when the activation
                // learns that the installation succeeded.
                if (starts) startService();
                co_return c.exitCode;
            });
        Outcome outcome(activation);
        activation.submitActivation(u"app.quelt.mac.tunnel"_s);
        waitFor([&] { return outcome.approvals == 1; });
        // The approval was asked before the installer got its arguments: nothing ran on the first
        // request.
        EXPECT_TRUE(asked.isEmpty());
        // The user's press.
        activation.submitActivation(u"app.quelt.mac.tunnel"_s);
        waitFor([&] { return outcome.ended(); });
        // Still one: the press is taken as the approval and does not ask for another.
        EXPECT_EQ(outcome.approvals, 1);
        // The installer gets the program and the core as they were set, in this order, whatever
        // its exit code then is.
        EXPECT_EQ(asked, (QStringList{u"/opt/vesk/vesk-tunneld"_s, u"/opt/core/xray"_s}));
        if (c.failure) {
            EXPECT_EQ(outcome.failed, QList<TunnelError>{*c.failure});
            EXPECT_TRUE(outcome.finished.isEmpty());
        } else {
            EXPECT_EQ(outcome.finished, QList<int>{ExtensionActivation::completed});
            EXPECT_TRUE(outcome.failed.isEmpty());
        }
    }
}

// Without a core there is nothing to install for: the user reads why before
// any card or password.
TEST_F(ServiceTunnelTest, AMissingCoreIsToldBeforeAnythingIsAsked) {
    service_.reset();
    ServiceActivation activation(socket_);
    activation.setServiceProgram(u"/opt/vesk/vesk-tunneld"_s);
    activation.setCore(u"xray"_s);
    QStringList looked;
    // Records each name it is asked for and finds none, so the list checked below shows both which
    // core was looked up and that it was looked up once.
    activation.setCoreLookup([&](const QString& core) {
        looked.append(core);
        return false;
    });
    int installs = 0;
    activation.setInstaller([&](QString, QString) -> QCoro::Task<std::optional<int>> {
        ++installs;
        co_return 0;
    });
    Outcome outcome(activation);
    activation.submitActivation(u"app.quelt.mac.tunnel"_s);
    waitFor([&] { return outcome.ended(); });
    EXPECT_EQ(outcome.approvals, 0);
    EXPECT_EQ(installs, 0);
    EXPECT_EQ(looked, QStringList{u"xray"_s});
    const TunnelError noCore{ServiceActivation::serviceDomain(), 3,
                             u"Ядро подключения не найдено. Установи Xray и попробуй ещё раз."_s};
    EXPECT_EQ(outcome.failed, QList<TunnelError>{noCore});
}

// While the installed service starts nothing is to be approved, and the
// activation says so; where no systemd runs to start it, the failure says
// how to start it by hand.
TEST_F(ServiceTunnelTest, TheStartingServiceIsToldAndWithoutSystemdHowToStartIt) {
    // The two rounds differ only in the systemd folder: an existing temporary one, then a path
    // inside it that was never created.
    for (const bool systemd : {true, false}) {
        SCOPED_TRACE(systemd ? "systemd" : "no systemd");
        service_.reset();
        QTemporaryDir machine;
        ASSERT_TRUE(machine.isValid());
        ServiceActivation activation(socket_);
        activation.setStartWaitMs(500);
        activation.setServiceProgram(u"/opt/vesk/vesk-tunneld"_s);
        activation.setCoreLookup([](const QString&) { return true; });
        activation.setSystemdFolder(systemd ? machine.path() : machine.filePath(u"none"_s));
        // Reports success but starts nothing, so in both rounds the wait for the service runs out
        // after 500 ms.
        activation.setInstaller(
            [](QString, QString) -> QCoro::Task<std::optional<int>> { co_return 0; });
        QList<bool> starting;
        QObject::connect(&activation, &ExtensionActivation::startingChanged,
                         [&](bool now) { starting.append(now); });
        Outcome outcome(activation);
        activation.submitActivation(u"app.quelt.mac.tunnel"_s);
        waitFor([&] { return outcome.approvals == 1; });
        activation.submitActivation(u"app.quelt.mac.tunnel"_s);
        waitFor([&] { return outcome.ended(); });
        // Exactly one start, begun and ended: the approval step adds no entry, and the state is
        // back to false by the time the failure is told.
        EXPECT_EQ(starting, (QList<bool>{true, false}));
        ASSERT_EQ(outcome.failed.size(), 1);
        // The code is 9 with and without systemd; only the description tells the two apart.
        // Without systemd it carries the command with the current user's id, so uid 1000 gives
        // --allow-uid 1000.
        EXPECT_EQ(outcome.failed.first().code, 9);
        EXPECT_EQ(outcome.failed.first().description,
                  systemd ? u"Служба подключения установлена, но не запустилась."_s
                          : u"Служба подключения установлена, но systemd здесь не запускает её. "
                            u"Запусти её от имени root: /usr/local/libexec/vesk/vesk-tunneld "
                            u"--allow-uid "_s +
                                QString::number(::getuid()) + u" — и подключись снова."_s);
    }
}

}  // namespace
}  // namespace vesk::platform::servicetunnel
