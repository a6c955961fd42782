// Screenshots of the tray popover for a person to look at: the panel while
// off, approving (also with the installation dialog open), failed (also for
// a missing core) and on (also with the server list open or with the
// games note naming its server and latency), the setup screen, and a link
// from outside offered to replace the setup. Runs only when VESK_SHELL_SHOTS
// names a folder (under Xvfb: VESK_SHELL_SHOTS=/tmp/shots QT_QPA_PLATFORM=xcb tools/test-session.sh
// build/tests/app/app_tests --gtest_filter=ShellScreenshots.*).
#include "BoosterFixture.h"
#include "ConnectionParts.h"
#include "ScriptedStatusItem.h"
#include "TestSupport.h"

#include "tray/ConnectionPanelSource.h"
#include "tray/ConnectionUI.h"
#include "vpn/ServiceActivation.h"

#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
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
                 QStringLiteral("Ядро подключения не найдено. Установи Xray и попробуй ещё раз."));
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

class ShellScreenshotsGames : public test::BoosterFixture {};

// The popover with the last-game card (its game found here, with its wide
// picture) and the keyboard's focus on "Открыть кинозал".
TEST_F(ShellScreenshotsGames, CardAndKeyboardFocus) {
    const QString folder = qEnvironmentVariable("VESK_SHELL_SHOTS");
    if (folder.isEmpty()) GTEST_SKIP() << "set VESK_SHELL_SHOTS to a folder";
    QDir().mkpath(folder);
    test::ConnectionParts parts;
    parts.make();
    ASSERT_TRUE(parts.addSetup());
    QImage hero(960, 310, QImage::Format_RGB32);
    QPainter painter(&hero);
    QLinearGradient sky(0, 0, 960, 310);
    sky.setColorAt(0, QColor(214, 140, 60));
    sky.setColorAt(1, QColor(40, 70, 150));
    painter.fillRect(hero.rect(), sky);
    painter.end();
    const QString heroPath = dir.filePath(QStringLiteral("hero.jpg"));
    ASSERT_TRUE(hero.save(heroPath));
    setCatalog({test::catalogGame(QStringLiteral("cs"), {QStringLiteral("cs2")})});
    installed = {test::installedGame(QStringLiteral("cs"), {QStringLiteral("/g/cs/")})};
    installed[0].hero = heroPath;
    make();
    pass(true);
    ASSERT_TRUE(model->play(QStringLiteral("cs")));
    settle();

    ConnectionUI::Services services;
    services.statusItem = std::make_unique<platform::ScriptedStatusItem>();
    services.cursor = [] { return QPoint(400, 0); };
    ConnectionUI ui(*parts.model, model.get(), std::move(services));
    ui.showFromMenuBar();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ui.window()));
    QTest::qWait(600);
    for (int i = 0; i < 20; ++i) {
        const QQuickItem* focused = ui.window()->activeFocusItem();
        if (focused && focused->objectName() == u"openCinema") break;
        QTest::keyClick(ui.window(), Qt::Key_Tab);
    }
    ASSERT_EQ(ui.window()->activeFocusItem()->objectName(), QStringLiteral("openCinema"));
    QTest::qWait(600);
    EXPECT_TRUE(ui.window()->grabWindow().save(
        QDir(folder).filePath(QStringLiteral("panel-card-focus.png"))));
    ui.close();
}
