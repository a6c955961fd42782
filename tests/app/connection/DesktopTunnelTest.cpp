#include "DesktopTunnelRig.h"

// Raw numbers come from the system, so values outside the known range must map too: -1, 6, 7 and
// 1000 all read as off. Connecting (2) and reasserting (4) share one status.
TEST(DesktopTunnel, MapsEveryRawStatus) {
    const std::vector<std::pair<int, Status>> table = {
        {-1, Status::off},          {0, Status::off},       {1, Status::off},
        {2, Status::connecting},    {3, Status::connected}, {4, Status::connecting},
        {5, Status::disconnecting}, {6, Status::off},       {7, Status::off},
        {1000, Status::off},
    };
    for (const auto& [raw, status] : table) {
        EXPECT_EQ(DesktopTunnel::statusFor(raw), status) << raw;
        // The same map applies to what a notification makes the controller read.
        Rig rig;
        auto saved = rig.preferences->addSaved(TunnelSession::disconnected);
        rig.prepare();
        // Counted after prepare(), which calls onChange itself.
        const int before = rig.changes;
        saved->scripted().setStatus(raw);
        EXPECT_EQ(rig.tunnel.status(), status) << raw;
        // The controller starts from off. A raw value that also maps to off is no change and stays
        // silent; any other in the table gives exactly one call.
        EXPECT_EQ(rig.changes - before, status == Status::off ? 0 : 1) << raw;
    }
}

// What is compared is the mapped status, not the raw one: going from 2 to 4 is connecting both
// times and must not disturb listeners.
TEST(DesktopTunnel, NotificationWithoutChangeCallsNothing) {
    Rig rig;
    auto saved = rig.preferences->addSaved(TunnelSession::connecting);
    rig.prepare();
    ASSERT_EQ(rig.tunnel.status(), Status::connecting);
    const int before = rig.changes;
    saved->scripted().setStatus(TunnelSession::reasserting);  // still connecting
    EXPECT_EQ(rig.changes, before);
    saved->scripted().setStatus(TunnelSession::connected);
    EXPECT_EQ(rig.changes, before + 1);
}

// prepare() takes the first saved configuration that is its own, by provider flag and bundle
// identifier together, and treats a failed load like an empty list.
TEST(DesktopTunnel, PrepareFindsTheOwnConfiguration) {
    struct Case {
        const char* name;
        std::function<void(ScriptedTunnelPreferences&)> script;
        Status status;
        // One call for prepare() itself, and one more if the adopted configuration's status
        // differs from off.
        int changes;
    };
    // Each of the two decoys fails one half of the ownership test: this one has a foreign
    // identifier, the next the right identifier without the provider flag.
    TunnelSettings otherProvider = ScriptedTunnelPreferences::ownSettings();
    otherProvider.providerBundleIdentifier = QStringLiteral("com.example.other");
    TunnelSettings notProvider = ScriptedTunnelPreferences::ownSettings();
    notProvider.tunnelProvider = false;
    const std::vector<Case> cases = {
        {"none", [](auto&) {}, Status::off, 1},
        // A status read that changes calls onChange, and prepare once more.
        {"saved and connected", [](auto& p) { p.addSaved(TunnelSession::connected); },
         Status::connected, 2},
        {"first of two wins",
         [](auto& p) {
             // The two statuses differ so that the result tells which was taken: disconnecting for
             // the first, connected for the second.
             p.addSaved(TunnelSession::disconnecting);
             p.addSaved(TunnelSession::connected);
         },
         Status::disconnecting, 2},
        {"other providers skipped",
         [&](auto& p) {
             // Both decoys are connected and stand ahead of the own one, so adopting either would
             // show as connected instead of connecting.
             p.addSaved(otherProvider, TunnelSession::connected);
             p.addSaved(notProvider, TunnelSession::connected);
             p.addSaved(TunnelSession::connecting);
         },
         Status::connecting, 2},
        {"failed load counts as none",
         [](auto& p) {
             // A connected configuration is there to be found, so off can come from nothing but
             // the failed load. The single call shows that prepare() reports even then.
             p.addSaved(TunnelSession::connected);
             p.loadError = TunnelError{TunnelError::vpnDomain(), 1, "x"};
         },
         Status::off, 1},
    };
    for (const auto& c : cases) {
        Rig rig;
        c.script(*rig.preferences);
        rig.prepare();
        EXPECT_EQ(rig.tunnel.status(), c.status) << c.name;
        EXPECT_EQ(rig.changes, c.changes) << c.name;
    }
}

// The date is read from the session when asked for, not remembered at prepare(): it appears once
// the session has it and is gone when the session is.
TEST(DesktopTunnel, ConnectedSinceComesFromTheSession) {
    Rig rig;
    EXPECT_EQ(rig.tunnel.connectedSince(), std::nullopt);
    auto saved = rig.preferences->addSaved(TunnelSession::connected);
    rig.prepare();
    // A configuration is adopted and connected, but its session has no date yet.
    EXPECT_EQ(rig.tunnel.connectedSince(), std::nullopt);
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1'800'000'100, Qt::UTC);
    saved->scripted().setConnectedDate(at);
    EXPECT_EQ(rig.tunnel.connectedSince(), at);
    saved->hasSession = false;
    EXPECT_EQ(rig.tunnel.connectedSince(), std::nullopt);
}

// Follows one request through installing, waiting for approval and its outcome. A task waiting in
// ensureExtension() stays suspended through the approval and ends with the outcome.
TEST(DesktopTunnel, ActivationOutcomes) {
    struct Case {
        const char* name;
        std::function<void(ScriptedExtensionActivation&)> outcome;
        Install install;
        // What ensureExtension() hands to its caller: true for a finished installation alone, so
        // one that needs a reboot counts as failed.
        bool ok;
    };
    // finish() takes the result code, 0 for completed and 1 for after a reboot; fail() takes a
    // domain, a code and a description. Known codes get a sentence of their own, and others show
    // the number, as 9 does.
    const std::vector<Case> cases = {
        {"completed", [](auto& a) { a.finish(0); }, Install::ready(), true},
        {"after a reboot", [](auto& a) { a.finish(1); },
         Install::failed("Перезагрузи компьютер — подключение заработает после этого."), false},
        {"superseded", [](auto& a) { a.fail(TunnelError::extensionDomain(), 12, "d"); },
         Install::failed("Установку подключения отменили."), false},
        {"code 9", [](auto& a) { a.fail(TunnelError::extensionDomain(), 9, "d"); },
         Install::failed("Подключение не установилось (9)."), false},
    };
    for (const auto& c : cases) {
        Rig rig;
        std::vector<Install> seen;
        // Replaces the rig's own counter and notes the state at each call, so the list shows both
        // the order and that no change was told twice.
        rig.tunnel.onChange = [&] { seen.push_back(rig.tunnel.install()); };
        auto waiting = rig.tunnel.ensureExtension();
        EXPECT_FALSE(waiting.isReady()) << c.name;
        EXPECT_EQ(rig.activation->submitted, QStringList{"app.quelt.mac.tunnel"}) << c.name;
        rig.activation->askApproval();
        // Being asked for approval is a state on the way, not an end: the caller goes on waiting.
        EXPECT_FALSE(waiting.isReady()) << c.name;
        c.outcome(*rig.activation);
        ASSERT_TRUE(waiting.isReady()) << c.name;
        EXPECT_EQ(quelt::test::run(std::move(waiting)), c.ok) << c.name;
        EXPECT_EQ(rig.tunnel.install(), c.install) << c.name;
        const std::vector<Install> expected = {Install::installing(), Install::needsApproval(),
                                               c.install};
        EXPECT_EQ(seen, expected) << c.name;
    }
}

// An installed extension of another build is told as it is found and
// forgotten once the application's copy is active.
TEST(DesktopTunnel, AnUpdateIsDueUntilTheApplicationsCopyIsActive) {
    Rig rig;
    EXPECT_FALSE(rig.tunnel.updateDue());
    // A check looks at what is installed without asking for an installation, so it counts as a
    // check and submits nothing.
    rig.tunnel.checkExtension();
    EXPECT_EQ(rig.activation->checks, 1);
    EXPECT_TRUE(rig.activation->submitted.isEmpty());
    rig.activation->tellUpdateDue(true);
    EXPECT_TRUE(rig.tunnel.updateDue());
    EXPECT_EQ(rig.changes, 1);
    // The same answer again is no news, so onChange is not called and the count stays at 1.
    rig.activation->tellUpdateDue(true);
    EXPECT_EQ(rig.changes, 1);
    rig.activation->tellUpdateDue(false);
    EXPECT_FALSE(rig.tunnel.updateDue());
    EXPECT_EQ(rig.changes, 2);
}

// The press that came before the request asked for it is the request's
// press: no second card. It counts for that one request only, and a stop
// of the user's own withdraws it.
TEST(DesktopTunnel, AnApprovalGivenAheadIsTheNextRequestsPressOnly) {
    Rig rig;
    rig.makeReady();
    rig.tunnel.approveAhead();
    // Approving ahead starts nothing and leaves the state as it was; the press is merely kept for
    // later.
    EXPECT_EQ(rig.tunnel.install(), Install::unknown());
    auto first = rig.tunnel.ensureExtension();
    // The request goes in as usual. The press is used when the approval is asked for, and shows as
    // the second submission below.
    EXPECT_EQ(rig.activation->submitted, QStringList{"app.quelt.mac.tunnel"});
    rig.activation->askApproval();
    // The press went to the request at once; nothing waits for the user.
    EXPECT_EQ(rig.activation->submitted.size(), 2);
    EXPECT_EQ(rig.tunnel.install(), Install::installing());
    rig.activation->finish(ScriptedExtensionActivation::completed);
    ASSERT_TRUE(first.isReady());
    EXPECT_TRUE(quelt::test::run(std::move(first)));

    // A request that waits for the user's own press: only the request was
    // submitted.
    const auto waitsForThePress = [&rig] {
        // Submissions add up over the whole test, so each round compares with its own starting
        // count.
        const qsizetype before = rig.activation->submitted.size();
        auto waiting = rig.tunnel.ensureExtension();
        rig.activation->askApproval();
        EXPECT_EQ(rig.activation->submitted.size(), before + 1);
        EXPECT_EQ(rig.tunnel.install(), Install::needsApproval());
        // Ends the wait with false and clears the way for the next round, whose ensureExtension()
        // must submit a new request.
        rig.tunnel.cancelInstall();
        EXPECT_FALSE(quelt::test::run(std::move(waiting)));
    };
    // The next request asks the user again.
    rig.tunnel.cancelInstall();
    // The first press was used up: this request gets one submission, not two, and stays at needing
    // approval.
    waitsForThePress();
    // Given, then withdrawn by the user's stop.
    rig.tunnel.approveAhead();
    rig.tunnel.stop();
    // Had stop() left the press in place, this round would show a second submission and the state
    // installing.
    waitsForThePress();
}

// A start without the extension ends as not installed, and the failure is not final: the next
// start tries the whole installation again.
TEST(DesktopTunnel, StartFailsWhenTheActivationDoesNot) {
    Rig rig;
    auto task = rig.tunnel.start("{}", std::nullopt, false, false);
    // The system accepted the request but needs a reboot, so the tunnel cannot run yet and the
    // start must not go on.
    rig.activation->finish(ScriptedExtensionActivation::willCompleteAfterReboot);
    EXPECT_TRUE(isNotInstalled(rig.finish(std::move(task))));
    EXPECT_EQ(rig.tunnel.install(),
              Install::failed("Перезагрузи компьютер — подключение заработает после этого."));
    // Nothing reached the preferences.
    EXPECT_EQ(rig.preferences->journal(), QStringList{});
    // From failed, the next start submits a new request.
    auto again = rig.tunnel.start("{}", std::nullopt, false, false);
    // Submissions in all: one from the failed start and one from this one.
    EXPECT_EQ(rig.activation->submitted.size(), 2);
    rig.activation->finish(ScriptedExtensionActivation::completed);
    EXPECT_TRUE(rig.finish(std::move(again)).has_value());
}

// A start that finds a request under way joins it instead of sending another, and all who wait are
// let go when it finishes.
TEST(DesktopTunnel, TwoStartsDuringActivationShareOneRequest) {
    Rig rig;
    // The two configurations differ so that the journal can show which start came first.
    auto first = rig.tunnel.start("{\"a\":1}", std::nullopt, false, false);
    auto second = rig.tunnel.start("{\"a\":2}", std::nullopt, false, false);
    EXPECT_EQ(rig.activation->submitted, QStringList{"app.quelt.mac.tunnel"});
    EXPECT_EQ(rig.tunnel.install(), Install::installing());
    rig.activation->finish(ScriptedExtensionActivation::completed);
    EXPECT_TRUE(rig.finish(std::move(first)).has_value());
    EXPECT_TRUE(rig.finish(std::move(second)).has_value());
    // Both went on, in the order they arrived.
    const QStringList starts = rig.preferences->journal().filter(QStringLiteral("start "));
    // filter() matches anywhere in an entry, so the space after "start" matters: "stop for a
    // restart" holds the word too, but at its end, and is left out.
    EXPECT_EQ(starts, (QStringList{"start config={\"a\":1} pinned= games=0",
                                   "start config={\"a\":2} pinned= games=0"}));
}

// Cancelling lets go of those who wait, but it cannot take back the request the system already
// has, so an approval that comes later is still taken in.
TEST(DesktopTunnel, CancelInstallFailsEveryWaiterAndALateApprovalStillCounts) {
    Rig rig;
    auto first = rig.tunnel.start("{}", std::nullopt, false, false);
    auto second = rig.tunnel.start("{}", std::nullopt, false, false);
    rig.activation->askApproval();
    EXPECT_EQ(rig.tunnel.install(), Install::needsApproval());
    rig.tunnel.cancelInstall();
    EXPECT_EQ(rig.tunnel.install(), Install::unknown());
    EXPECT_TRUE(isNotInstalled(rig.finish(std::move(first))));
    EXPECT_TRUE(isNotInstalled(rig.finish(std::move(second))));

    // Counted after the cancel, which changes the state as well.
    const int before = rig.changes;
    // Nobody waits any more, yet the finished request makes the state ready and is told once.
    rig.activation->finish(ScriptedExtensionActivation::completed);
    EXPECT_EQ(rig.tunnel.install(), Install::ready());
    EXPECT_EQ(rig.changes, before + 1);
    // Ready now: a start submits nothing.
    EXPECT_TRUE(rig.start("{}", std::nullopt, false, false).has_value());
    EXPECT_EQ(rig.activation->submitted.size(), 1);
}

// onChange runs while ensureExtension() is still on its way into the wait. A cancel from in there
// must not be lost, or the task would wait for an activation that nobody follows.
TEST(DesktopTunnel, CancelFromInsideTheInstallingChangeEndsTheWait) {
    Rig rig;
    rig.tunnel.onChange = [&] {
        // The check ties the cancel to the installing state, so a call for the state that the
        // cancel leaves does not cancel again.
        if (rig.tunnel.install() == Install::installing()) rig.tunnel.cancelInstall();
    };
    auto task = rig.tunnel.ensureExtension();
    // Ready although the activation never answered.
    ASSERT_TRUE(task.isReady());
    EXPECT_FALSE(quelt::test::run(std::move(task)));
    EXPECT_EQ(rig.tunnel.install(), Install::unknown());
}

TEST(DesktopTunnel, FailedActivationIsLogged) {
    // A Qt message handler is a plain function pointer, so the lambda can capture nothing; a
    // static list is how it reaches the test.
    static QStringList lines;
    // The static list outlives the test body, so a repeated run would otherwise begin with the old
    // lines.
    lines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (type == QtCriticalMsg)
                lines.append(QString::fromUtf8(context.category) + " | " + message);
        });
    Rig rig;
    auto task = rig.tunnel.ensureExtension();
    rig.activation->fail(TunnelError::extensionDomain(), 13, "Authorization is required");
    // Put back before the checks, so that neither a failing check nor a later test runs with this
    // handler in place.
    qInstallMessageHandler(previous);
    EXPECT_FALSE(quelt::test::run(std::move(task)));
    EXPECT_EQ(lines, QStringList{"app.quelt.mac.tunnel | расширение не встало: "
                                 "OSSystemExtensionErrorDomain 13 Authorization is required"});
}

// The domain is looked at before the code: 12 means cancelled in the extension's domain and
// nothing in particular in Cocoa's. The service's domain brings its own sentence in the
// description, unless that is blank.
TEST(DesktopTunnel, WordsForActivationErrors) {
    const std::vector<std::pair<TunnelError, QString>> table = {
        {TunnelError{"NSCocoaErrorDomain", 12, "x"}, "Подключение не установилось."},
        {TunnelError{TunnelError::vpnDomain(), 3, "x"}, "Подключение не установилось."},
        {extensionError(11), "Установку подключения отменили."},
        {extensionError(12), "Установку подключения отменили."},
        {extensionError(13), "Система не дала разрешения. Попробуй ещё раз."},
        {TunnelError{ServiceActivation::serviceDomain(), 3, "Ядро подключения не найдено."},
         "Ядро подключения не найдено."},
        {TunnelError{ServiceActivation::serviceDomain(), 8, " "}, "Подключение не установилось."},
        {extensionError(3), "Перенеси Vesk в папку «Программы» и открой оттуда."},
        {extensionError(9), "Подключение не установилось (9)."},
        {extensionError(-4), "Подключение не установилось (-4)."},
    };
    // The domain and code are printed with a failure because several rows share one sentence.
    for (const auto& [error, text] : table)
        EXPECT_EQ(DesktopTunnel::words(error), text) << error.domain.toStdString() << error.code;
}

// The service can come up while the activation decides that the user must
// start it by hand: the status change that tells so comes before the
// failure it would end. A failure in the service's own words is followed by
// one look at the service; any other failure is not.
TEST(DesktopTunnel, AFailureInTheServicesWordsIsFollowedByALookAtTheService) {
    struct Case {
        const char* name;
        TunnelError error;
        // How many checks of the service follow the failure. The rig has made none before, so the
        // count is compared as it stands.
        int looks;
    };
    const Case cases[] = {
        {"to be started by hand",
         {ServiceActivation::serviceDomain(), 8,
          "Служба подключения установлена, но systemd здесь не запускает её."},
         1},
        {"the extension's own error", extensionError(TunnelError::requestCanceled), 0},
        {"the service's error without words", {ServiceActivation::serviceDomain(), 8, " "}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        auto waiting = rig.tunnel.ensureExtension();
        // The error is given to the activation in parts, and the description decides here: the
        // same domain and code 8 lead to a look with words and to none with a blank.
        rig.activation->fail(c.error.domain, c.error.code, c.error.description);
        ASSERT_TRUE(waiting.isReady());
        EXPECT_FALSE(quelt::test::run(std::move(waiting)));
        EXPECT_EQ(rig.activation->checks, c.looks);
        if (c.looks == 0) continue;
        // The look found the service answering: the failure ends.
        rig.activation->finish();
        // Ready although the caller already got false: the look corrects the state, not the result
        // that was handed out.
        EXPECT_TRUE(rig.tunnel.install().isReady());
    }
}

// Runs a start against the real ServiceActivation, up to the user's approval, and lets the
// installer end with a given code. The state must carry the sentence for that code, and nothing
// may reach the preferences.
TEST(DesktopTunnel, ARefusedInstallationOfTheServiceIsToldInItsOwnWords) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        std::optional<int> code;  // the approved installation's exit code
        QString text;
    };
    // 126 and 127 are pkexec's own codes, for a dismissed dialog and for a refused authorization.
    // The smaller ones come from the installation, and no code at all means that pkexec could not
    // be run.
    const Case cases[] = {
        {3, "Ядро подключения не найдено. Установи Xray и попробуй ещё раз."},
        {5, "Служба подключения рядом с Vesk не от этой версии Vesk. Переустанови Vesk."},
        {9, "Служба подключения не установилась (код 9). Попробуй ещё раз."},
        {6,
         "Ядро подключения небезопасно: его может подменить не только администратор. Установи "
         "Xray от имени root в /usr/local/bin и попробуй ещё раз."},
        {std::nullopt,
         "Для установки подключения нужен pkexec: установи пакет pkexec и попробуй ещё раз."},
        {126, "Установку подключения отменили."},
        {127, "Система не дала разрешения. Попробуй ещё раз."},
    };
    for (const Case& c : cases) {
        // No service answers on the socket: the installation is asked for.
        auto activation = std::make_shared<ServiceActivation>(dir.filePath("none.sock"));
        activation->setServiceProgram(dir.filePath("vesk-tunneld"));
        // The core counts as present beforehand, so the sentence about a missing core for code 3
        // comes from the exit code and not from this lookup.
        activation->setCoreLookup([](const QString&) { return true; });
        activation->setInstaller(
            [code = c.code](QString, QString) -> QCoro::Task<std::optional<int>> {
                // Ends at once with the case's code: no dialog is shown and nothing is installed.
                co_return code;
            });
        auto preferences = std::make_shared<ScriptedTunnelPreferences>();
        DesktopTunnel tunnel{preferences, activation, std::make_shared<quelt::VirtualTime>()};
        auto task = tunnel.start("{}", std::nullopt, false, false);
        // The dialog opens only on the user's press.
        ASSERT_TRUE(quelt::test::waitFor(
            [&] {
                // The condition is polled and also does the user's part: once approval is needed
                // it presses, and the check for an open prompt keeps a later round from pressing
                // again while the first is being handled.
                if (task.isReady()) return true;
                if (tunnel.install().kind() == Install::Kind::needsApproval && !tunnel.promptOpen())
                    tunnel.promptInstall();
                return false;
            },
            30000))
            << c.text.toStdString();
        EXPECT_TRUE(isNotInstalled(quelt::test::run(std::move(task)))) << c.text.toStdString();
        EXPECT_EQ(tunnel.install(), Install::failed(c.text));
        // A refusal must close the prompt as well, or the next press would find it still open.
        EXPECT_FALSE(tunnel.promptOpen()) << c.text.toStdString();
        EXPECT_EQ(preferences->journal(), QStringList{}) << "nothing started";
    }
}
