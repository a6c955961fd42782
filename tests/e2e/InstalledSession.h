// The installed program's session, shared by its tests: the bundle
// tools/install-bundle.sh makes, put in the system's temporary folder, and
// its `vesk` started as a person starts it, on a machine whose only core is
// `xray` in /usr/local/bin and whose pkexec is a stand-in first on PATH; the
// person's hands and eyes on it (see InstalledTest.cpp).
#pragma once

#include "FakeDesktop.h"
#include "Isolation.h"
#include "KeychainLink.h"
#include "Person.h"
#include "ScreenReader.h"
#include "ServiceWorld.h"

#include "ProgramLog.h"
#include "RunningProgram.h"
#include "Wait.h"
#include "network/PolicyRoutes.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <memory>
#include <optional>

namespace vesk::e2e {

using namespace Qt::StringLiterals;
using quelt::test::waitFor;

QString prefix();
QString bundle();
QString standIns();
// What the pkexec stand-in was asked to run, and how that ended (written
// whole at once: a reader never finds it empty).
QString pkexecAsked();
QString pkexecEnded();
// One line for every time the stand-in was asked.
QString pkexecPrompts();
// While this file is there, the person dismisses the password dialog.
QString pkexecCancels();
// Where the installation puts the service program.
QString installedService();
// The core, where a user installs it: the service looks `xray` up there.
QString core();
// A game of the service's catalogue, as Steam lays it out in the person's
// library.
QString steamApps();
QString gameProgram();

bool writeProgram(const QString& path, const QByteArray& text);
QByteArray ip(const QStringList& arguments);
// Whether process `from` holds a connection whose other end process `to`
// holds, as the kernel's socket list pairs them.
bool talksTo(pid_t from, pid_t to);
// The installed program's own installation step, run as root as pkexec
// runs it, for `program`'s bytes.
bool installStep(const QString& program, const QByteArray& bytes);
QByteArray installedBytes();
// The firewall's table of the service, as nft lists it; empty without one.
QByteArray firewallTable();
// What the program logged (its diagnostics, never on its terminal): with no
// journal in the private machine, its log file in the user's state folder.
using quelt::test::programLog;

// The session: the desktop's parts, the service's world and the program,
// started once as a user's session would be.
struct Session {
    std::unique_ptr<FakeDesktop> desktop;
    std::unique_ptr<ServiceWorld> world;
    ScreenReader reader;
    Person person;
    std::unique_ptr<QProcess> program;
    QByteArray output;
    // The program's application on the accessibility bus.
    QString application;
    // The tunnel service, once the service manager started it.
    pid_t service = 0;
    QString failure;
};
extern Session* session;

QString install(Session& s);
QString launch(Session& s);

class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!Isolation::skipReason().isEmpty()) return;
        session = new Session;
        session->failure = install(*session);
        if (session->failure.isEmpty()) session->failure = launch(*session);
    }

    static void TearDownTestSuite() {
        if (!session) return;
        if (session->program) {
            session->program->disconnect();
            session->program->terminate();
            if (!session->program->waitForFinished(10000)) session->program->kill();
            session->program->waitForFinished(5000);
        }
        Isolation::stop(session->service);
        session->world.reset();
        session->desktop.reset();
        delete session;
        session = nullptr;
    }

    void SetUp() override {
        if (!Isolation::skipReason().isEmpty())
            GTEST_SKIP() << Isolation::skipReason().toStdString();
        ASSERT_TRUE(session && session->failure.isEmpty()) << session->failure.toStdString();
        ASSERT_EQ(session->program->state(), QProcess::Running) << "the program ended";
    }

    static ScreenReader& reader() { return session->reader; }
    static QString application() { return session->application; }
    static std::optional<ScreenReader::Node> named(const QString& name) {
        return reader().named(application(), name);
    }
    static bool shows(const QString& name) { return named(name).has_value(); }
    static std::string onScreen() { return reader().dump(application()).toStdString(); }

    // The panel's status line says `word` (the clock may follow it).
    static bool says(const QString& word) {
        return reader()
            .find(application(),
                  [&](const ScreenReader::Node& node) {
                      return node.name == word || node.name.startsWith(word + u", "_s);
                  })
            .has_value();
    }

    // The person's click in the middle of what is named so, once it stands
    // still on the screen (a window that just opened may still be placed).
    static bool clickOn(const QString& name) {
        QRect place;
        int same = 0;
        const bool still = waitFor(
            [&] {
                const std::optional<ScreenReader::Node> node = named(name);
                const QRect now = node ? reader().extents(*node) : QRect();
                same = !now.isEmpty() && now == place ? same + 1 : 0;
                place = now;
                return same == 3;
            },
            10000);
        return still && session->person.click(place.center());
    }

    // Whether the popover's window is on the screen: nothing while the
    // accessibility bus does not answer in full.
    static std::optional<bool> panelOpen() {
        return reader().windowShows(application(), u"Связь"_s);
    }

    // The popover, opened by the tray's click unless it is open. The tray's
    // click opens a closed popover and closes an open one, so the person
    // clicks only once the popover is known to be closed: a look the bus
    // did not answer in full is made again, and a click whose popover has
    // not come yet is waited for, never made again.
    static bool openPanel() {
        std::optional<bool> open;
        // The process's first popover builds its scene and its effects: on a
        // loaded machine that takes a while.
        waitFor([&] { return (open = panelOpen()).has_value(); }, 60000);
        if (!open) return false;
        if (*open) {
            panelClicked().invalidate();
            return true;
        }
        QElapsedTimer& clicked = panelClicked();
        if (!clicked.isValid() || clicked.hasExpired(clickAnswerMs)) {
            session->desktop->clickTrayItem();
            clicked.start();
        }
        if (!waitFor([] { return panelOpen().value_or(false); }, 60000)) return false;
        clicked.invalidate();
        return true;
    }
    // How long a tray click may take to bring its popover on a busy machine.
    static constexpr qint64 clickAnswerMs = 120000;
    // When the tray was last clicked for a popover that has not come yet.
    static QElapsedTimer& panelClicked() {
        static QElapsedTimer clicked;
        return clicked;
    }

    // What is named so in the panel, once the person has scrolled the panel
    // down to it (the panel shows one screenful at a time).
    static std::optional<ScreenReader::Node> scrolledTo(const QString& name) {
        std::optional<ScreenReader::Node> node;
        waitFor(
            [&] {
                openPanel();
                if ((node = named(name))) return true;
                if (const std::optional<ScreenReader::Node> panel = named(u"Связь"_s))
                    session->person.scrollDown(reader().extents(*panel).center(), 3);
                return false;
            },
            60000);
        return node;
    }

    static bool waitUntilSaid(const QString& word, int timeoutMs) {
        return waitFor(
            [&] {
                openPanel();
                return says(word);
            },
            timeoutMs);
    }

    static QStringList pkexecArguments() {
        QFile file(pkexecAsked());
        if (!file.open(QIODevice::ReadOnly)) return {};
        QStringList arguments;
        for (const QByteArray& argument : file.readAll().split('\0'))
            arguments.append(QString::fromUtf8(argument));
        arguments.removeLast();
        return arguments;
    }

    static bool coreRuns() { return quelt::test::runningPid(core()) != 0; }
    static bool interfaceUp() {
        return !ip({u"link"_s, u"show"_s, u"dev"_s, tunnel::PolicyRoutes::standardPlan().tunName})
                    .isEmpty();
    }

    // The setup screen's field takes the link by the keyboard's paste; the
    // panel then shows the orb.
    static void pasteSetup(const QString& link) {
        const QString name = u"Ссылка на настройку"_s;
        ASSERT_TRUE(shows(name)) << onScreen();
        QGuiApplication::clipboard()->setText(link);
        const auto typesThere = [&] {
            const std::optional<ScreenReader::Node> field = named(name);
            return field && reader().isFocused(*field) && reader().inActiveWindow(*field);
        };
        const auto holds = [&] {
            const std::optional<ScreenReader::Node> field = named(name);
            return field && reader().text(*field) == link;
        };
        // The person clicks into the field until the keyboard types there,
        // then pastes; a click that came before the window could take the
        // keyboard is made again, as a person would.
        for (int attempt = 0; attempt < 5 && !holds(); ++attempt) {
            if (!typesThere()) {
                ASSERT_TRUE(clickOn(name)) << onScreen();
                if (!waitFor(typesThere, 10000)) continue;
            }
            ASSERT_TRUE(session->person.pressWithControl('v'));
            waitFor(holds, 30000);
        }
        ASSERT_TRUE(holds()) << onScreen();
        ASSERT_TRUE(clickOn(u"Добавить"_s)) << onScreen();
        ASSERT_TRUE(waitFor([] { return shows(u"Подключение"_s); }, 30000)) << onScreen();
    }

    // The person's setup is there: pasted now unless the panel shows it.
    static void haveASetup() {
        ASSERT_TRUE(openPanel()) << onScreen();
        const QString field = u"Ссылка на настройку"_s;
        ASSERT_TRUE(waitFor([&] { return shows(field) || shows(u"Подключение"_s); }, 30000))
            << onScreen();
        if (shows(field)) {
            ASSERT_NO_FATAL_FAILURE(
                pasteSetup(session->world->setupLink(u"installed-update-token"_s)));
        }
    }

    // The program ended and started again, as a person does: its tray item
    // is the new one.
    static void relaunch() {
        const qsizetype items = session->desktop->trayItems().size();
        session->program->terminate();
        ASSERT_TRUE(session->program->waitForFinished(20000));
        session->program.reset();
        // A click the old program never answered is not the new one's.
        panelClicked().invalidate();
        const QString why = launch(*session);
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
        ASSERT_TRUE(waitFor([&] { return session->desktop->trayItems().size() > items; }, 20000));
    }

    // The approval card's button, pressed once the card shows it.
    static void approve() {
        ASSERT_TRUE(waitFor([] { return shows(u"Открыть окно установки"_s); }, 30000))
            << onScreen();
        QFile::remove(pkexecEnded());
        ASSERT_TRUE(clickOn(u"Открыть окно установки"_s));
    }
    // The password prompt the approval opened ends, and the installation
    // under it ended with `status`.
    static void installationEndsWith(const QByteArray& status) {
        ASSERT_TRUE(waitFor([] { return QFileInfo::exists(pkexecEnded()); }, 60000));
        QFile ended(pkexecEnded());
        ASSERT_TRUE(ended.open(QIODevice::ReadOnly));
        ASSERT_EQ(ended.readAll().trimmed(), status);
    }
};

}  // namespace vesk::e2e
