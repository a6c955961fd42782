// The connection panel's behaviour as QML sees it (data/quick/tst_*.qml),
// over a connection model with a scripted tunnel: the rig below makes the
// model and the panel's sources and tells the QML what happened.
#include "ConnectionParts.h"
#include "PrivateDisplay.h"
#include "QmlWarnings.h"
#include "TestSupport.h"

#include "menu/MainMenuBar.h"
#include "tray/ConnectionPanelSource.h"
#include "tunnel/TunnelWire.h"
#include "vpn/ServiceActivation.h"
#include "windows/WebPages.h"

#include <QtQuickTest/quicktest.h>
#include <QClipboard>
#include <QGuiApplication>
#include <QMetaEnum>
#include <QProcess>
#include <QProcessEnvironment>
#include <QQmlContext>
#include <QQmlEngine>

#include <unistd.h>

namespace {

using vesk::ConnectionModel;

class ShellRig : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString phase READ phase)
    Q_PROPERTY(QString storedLink READ storedLink)
    Q_PROPERTY(QString link READ link CONSTANT)
    Q_PROPERTY(QString startCommand READ startCommand CONSTANT)

public:
    ~ShellRig() override { drop(); }

    // A new model: without a setup, or with the service's own.
    Q_INVOKABLE void reset(bool withSetup) {
        drop();
        parts = std::make_unique<vesk::test::ConnectionParts>();
        parts->make();
        if (withSetup) parts->addSetup();
    }
    // A new panel source over the model (owned by the rig).
    Q_INVOKABLE QObject* panel(bool fromMenuBar) {
        auto* source =
            new vesk::ConnectionPanelSource(*parts->model, nullptr, nullptr, fromMenuBar, {}, this);
        sources.append(source);
        return source;
    }
    // The model waits for the approval of the tunnel service.
    Q_INVOKABLE void approving() {
        parts->model->connect();
        parts->activation->askApproval();
    }
    // The connection comes up, its exit answering in `exitMs` milliseconds.
    Q_INVOKABLE void connectUp(int exitMs) {
        parts->exit = vesk::TunnelExit{QStringLiteral("de"), exitMs};
        parts->connectUp();
        quelt::test::waitFor([this] { return parts->model->serverMs().has_value(); });
    }
    // The connection comes up but no exit check passes: after the last
    // check's pause the attempt fails and the tunnel goes down.
    Q_INVOKABLE void exitNeverAnswers() {
        parts->exit = std::nullopt;
        parts->connectUp();
        parts->time->advance(8);
        settle();
        parts->session().setStatus(vesk::platform::TunnelSession::disconnected);
        settle();
    }
    // The tunnel service was installed where no service manager starts it.
    Q_INVOKABLE void serviceNotStarted() {
        approving();
        parts->activation->fail(vesk::platform::ServiceActivation::serviceDomain(),
                                qint64(quelt::TunnelWire::ErrorCode::serviceSilent),
                                vesk::platform::ServiceActivation::startItYourself(::getuid()));
        settle();
    }
    // An update of the tunnel service offered over the running tunnel.
    Q_INVOKABLE void updateDue() {
        parts->activation->tellUpdateDue(true);
        settle();
    }
    // The update's password given and the new service installed where no
    // service manager starts it: the older one still answers, and the
    // message tells the user what to run.
    Q_INVOKABLE void updateLeftToTheUser() {
        // The card's press, as the tray's panel passes it on.
        parts->model->approve();
        parts->activation->askApproval();
        parts->activation->tellUpdateDue(false);
        parts->activation->fail(vesk::platform::ServiceActivation::serviceDomain(),
                                qint64(quelt::TunnelWire::ErrorCode::serviceSilent),
                                vesk::platform::ServiceActivation::replaceItYourself(::getuid()));
        settle();
    }
    // What the model holds as its trouble, unchanged.
    Q_INVOKABLE QString trouble() const { return parts->model->trouble().value_or(QString()); }
    // Where every command the user is asked to run lives.
    Q_INVOKABLE QString serviceFolder() const {
        return quelt::TunnelWire::installFolder.toString() + QStringLiteral("/vesk-tunneld");
    }
    Q_INVOKABLE void putClipboard(const QString& text) {
        QGuiApplication::clipboard()->setText(text);
    }
    // The X11 primary selection, as selecting text elsewhere sets it.
    Q_INVOKABLE void putSelection(const QString& text) {
        QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
    }
    Q_INVOKABLE bool hasSelection() const {
        return QGuiApplication::clipboard()->supportsSelection();
    }
    Q_INVOKABLE QString clipboard() const { return QGuiApplication::clipboard()->text(); }
    Q_INVOKABLE void settle() { quelt::test::settle(); }
    // The application's main menu as the cinema window's bar shows it.
    Q_INVOKABLE QObject* mainMenu() {
        // Owned by the rig: a parent keeps QML from taking it.
        if (!menu) menu = new vesk::MainMenuBar(vesk::MainMenu::build(), {}, this);
        return menu;
    }

    QString phase() const {
        const QMetaEnum kinds = QMetaEnum::fromType<ConnectionModel::PhaseKind>();
        return QString::fromLatin1(kinds.valueToKey(int(parts->model->phase())));
    }
    QString storedLink() const {
        return parts->cache->read(QString(vesk::DesktopProfile::linkAccount)).value_or(QString());
    }
    // What the keychain itself holds under the link's item, once every write
    // the program began has reached it.
    Q_INVOKABLE QString keyringLink() const {
        parts->cache->waitForWrites();
        const auto item = parts->keychain->item(QString(vesk::DesktopProfile::linkAccount));
        return item ? QString::fromUtf8(*item) : QString();
    }
    QString link() const { return vesk::test::serviceLink(); }
    // What the user runs as root to start the installed service.
    QString startCommand() const {
        return quelt::TunnelWire::installFolder.toString() +
               QStringLiteral("/vesk-tunneld --allow-uid ") + QString::number(::getuid());
    }

private:
    void drop() {
        qDeleteAll(sources);
        sources.clear();
        parts.reset();
    }

    std::unique_ptr<vesk::test::ConnectionParts> parts;
    QList<QObject*> sources;
    vesk::MainMenuBar* menu = nullptr;
};

class ShellSetup : public QObject {
    Q_OBJECT

public slots:
    void qmlEngineAvailable(QQmlEngine* engine) {
        // Qt 6.4 does not yet look in the modules' resource prefix by itself.
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        vesk::ConnectionPanelSource::registerTypes();
        vesk::WebPages::registerQmlTypes();
        quelt::test::QmlWarnings::watch(*engine);
        engine->rootContext()->setContextProperty(QStringLiteral("rig"), &rig);
    }

public:
    ShellRig rig;
};

}  // namespace

TEST(ShellQuick, EveryQmlTestPasses) {
    ShellSetup setup;
    char name[] = "shell_quick";
    char* argv[] = {name, nullptr};
    const int failures =
        quick_test_main_with_setup(1, argv, "shell_quick", QUELT_TEST_DATA "/quick", &setup);
    EXPECT_EQ(failures, 0);
}

// The primary selection (what was last selected anywhere, pasted by a middle
// click) is X's own: the suite's offscreen display has none. These run again
// in a program of their own on an X display of the test's own.
TEST(ShellQuick, EveryQmlTestOfTheSelectionPassesOnX) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        const quelt::test::PrivateDisplay display;
        ASSERT_FALSE(display.name.isEmpty()) << "Xvfb did not start";
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display.name));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=ShellQuick.EveryQmlTestOfTheSelectionPassesOnX")});
        // A cold start of the test program and its QML on a loaded machine.
        const bool finished = program.waitForFinished(180000);
        if (!finished) {
            program.kill();
            program.waitForFinished(5000);
        }
        const QString output = QString::fromUtf8(program.readAll());
        EXPECT_TRUE(finished && program.exitStatus() == QProcess::NormalExit &&
                    program.exitCode() == 0)
            << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
        return;
    }
    ShellSetup setup;
    char name[] = "shell_quick_x11";
    char* argv[] = {name, nullptr};
    const int failures = quick_test_main_with_setup(1, argv, "shell_quick_x11",
                                                    QUELT_TEST_DATA "/quick-x11", &setup);
    EXPECT_EQ(failures, 0);
}

#include "ShellQuickTest.moc"
