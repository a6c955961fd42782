// Screenshots of the tray popover for a person to look at: the panel while
// off, approving (also with the installation dialog open), failed (also for
// a missing core) and on (also with the server list open or with the
// games note naming its server and latency), the setup screen, and a link
// from outside offered to replace the setup. Runs only when VESK_SHELL_SHOTS
// names a folder (under Xvfb: VESK_SHELL_SHOTS=/tmp/shots QT_QPA_PLATFORM=xcb tools/test-session.sh
// build/tests/app/app_tests --gtest_filter=ShellScreenshots.*).
#include "ConnectionParts.h"
#include "ScriptedStatusItem.h"
#include "TestSupport.h"

#include "shell/ConnectionPanelSource.h"
#include "shell/ConnectionUI.h"
#include "vpn/ServiceActivation.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace vesk;

namespace {

struct Shot {
    const char* name;
    std::function<void(test::ConnectionParts&)> arrange;
    bool openList = false;
    QString offered;  // a link offered from outside
};

void connectUp(test::ConnectionParts& parts) {
    parts.model->connect();
    parts.activation->finish();
    parts.settle();
    parts.session().setStatus(platform::TunnelSession::connecting);
    // Up for an hour and a quarter, so the running clock shows.
    parts.session().setConnectedDate(QDateTime::currentDateTimeUtc().addSecs(-4500));
    parts.session().setStatus(platform::TunnelSession::connected);
    parts.settle();
}

}  // namespace

TEST(ShellScreenshots, PanelInEveryPhase) {
    const QString folder = qEnvironmentVariable("VESK_SHELL_SHOTS");
    if (folder.isEmpty()) GTEST_SKIP() << "set VESK_SHELL_SHOTS to a folder";
    QDir().mkpath(folder);
    const Shot shots[] = {
        {"setup", [](test::ConnectionParts&) {}},
        {"off", [](test::ConnectionParts& p) { p.addSetup(); }},
        {"approving",
         [](test::ConnectionParts& p) {
             p.addSetup();
             p.model->connect();
             p.activation->askApproval();
         }},
        {"approving-prompt-open",
         [](test::ConnectionParts& p) {
             p.addSetup();
             p.model->connect();
             p.activation->askApproval();
             p.activation->showPrompt(true);
         }},
        {"core-missing",
         [](test::ConnectionParts& p) {
             p.addSetup();
             p.model->connect();
             p.activation->askApproval();
             p.activation->fail(
                 platform::ServiceActivation::serviceDomain(), 3,
                 QStringLiteral(
                     "Ядро подключения не найдено. Установите Xray и попробуйте ещё раз."));
         }},
        {"failed",
         [](test::ConnectionParts& p) {
             p.addSetup();
             p.model->connect();
             p.activation->finish();
             p.settle();
             p.session().setStatus(platform::TunnelSession::connecting);
             p.session().setStatus(platform::TunnelSession::disconnected);
         }},
        {"on",
         [](test::ConnectionParts& p) {
             p.addSetup();
             connectUp(p);
         }},
        {"on-servers",
         [](test::ConnectionParts& p) {
             p.addSetup();
             p.model->measurePings(true);
             p.settle();
             connectUp(p);
         },
         true},
        // At the ordinary text size a one-digit figure ends the games note
        // right at the line's end.
        {"games-note",
         [](test::ConnectionParts& p) {
             p.addSetup();
             connectUp(p);
             p.gamesThrough(QStringLiteral("gm-1"), 7);
         }},
        {"replace", [](test::ConnectionParts& p) { p.addSetup(); }, false,
         test::serviceLink().replace(QStringLiteral("Tok3n"), QStringLiteral("0ther"))},
    };
    for (const Shot& shot : shots) {
        test::ConnectionParts parts;
        parts.make();
        shot.arrange(parts);
        parts.settle();
        ConnectionUI::Services services;
        services.statusItem = std::make_unique<platform::ScriptedStatusItem>();
        services.cursor = [] { return QPoint(400, 0); };
        ConnectionUI ui(*parts.model, nullptr, std::move(services));
        if (shot.offered.isEmpty())
            ui.showFromMenuBar();
        else
            ui.offerSetup(shot.offered);
        ASSERT_TRUE(ui.isShown()) << shot.name;
        if (shot.openList) ui.panel()->flipChoosing();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(ui.window()));
        // The orb's ripple, the status word and the list settle.
        QTest::qWait(1200);
        const QImage image = ui.window()->grabWindow();
        EXPECT_TRUE(image.save(QDir(folder).filePath(
            QStringLiteral("panel-%1.png").arg(QString::fromLatin1(shot.name)))));
        ui.close();
    }
}
