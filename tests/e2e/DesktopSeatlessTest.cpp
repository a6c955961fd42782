// The program on a compositor without any seat (no keyboard, no pointer):
// it passes over it, says why, and runs.
#include "ConnectionParts.h"
#include "DesktopServer.h"
#include "PrivateBus.h"

#include "DisplayGraphics.h"
#include "ScriptedStatusItem.h"
#include "tray/ConnectionUI.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace {

using quelt::test::waitFor;
using vesk::ConnectionUI;

// A compositor that offers no keyboard or pointer: the program passes over
// it, says why in one line, and its popover opens without ending it.
TEST(Seatless, TheProgramRunsWithoutWindowsAndSaysWhy) {
    const QString note = vesk::e2e::platformNote;
    EXPECT_FALSE(note.isEmpty());
    EXPECT_FALSE(note.contains(QLatin1Char('\n')));
    EXPECT_TRUE(note.contains(QStringLiteral("wl_seat"))) << qPrintable(note);
    EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    vesk::test::ConnectionParts parts;
    parts.make();
    auto item = std::make_unique<vesk::platform::ScriptedStatusItem>();
    auto* status = item.get();
    ConnectionUI::Services services;
    services.statusItem = std::move(item);
    services.quit = [] {};
    ConnectionUI ui(*parts.model, nullptr, std::move(services));
    status->click(QPoint(10, 10));
    EXPECT_TRUE(ui.isShown());
    ui.close();
    // With an X display beside it (XWayland), the windows open there.
    EXPECT_EQ(vesk::platform::seatlessPlatform(true).platform, QByteArray("xcb"));
}

// The program as the user starts it there: one line on its error output,
// and it runs (its event loop answers on the bus), also where the user
// named Qt's Wayland platform, which cannot run there. A link handed to it
// opens the popover (its window built at once, as the prebuild would a
// while after the start): the program still answers afterwards.
TEST(Seatless, TheInstalledProgramSaysWhyAndRuns) {
    const struct {
        const char* name;
        const char* platform;  // QT_QPA_PLATFORM, or none
    } rows[] = {
        {"no platform named", nullptr},
        {"Wayland named by the user", "wayland"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        vesk::test::PrivateBus bus;
        ASSERT_FALSE(bus.address.isEmpty());
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "SWAYSOCK", "XDG_CONFIG_HOME",
                                 "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            env.remove(QString::fromLatin1(name));
        if (row.platform)
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(row.platform));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address);
        QProcess program;
        program.setProcessEnvironment(env);
        program.setStandardOutputFile(QProcess::nullDevice());
        program.start(QStringLiteral(VESK_PROGRAM), {});
        ASSERT_TRUE(program.waitForStarted(10000));
        QByteArray said;
        EXPECT_TRUE(waitFor(
            [&] {
                said += program.readAllStandardError();
                return said.contains('\n') || program.state() != QProcess::Running;
            },
            30000));
        const QString line = QString::fromUtf8(said.left(said.indexOf('\n')));
        EXPECT_TRUE(line.contains(QStringLiteral("wl_seat"))) << said.constData();
        if (row.platform) {
            EXPECT_TRUE(line.contains(QStringLiteral("QT_QPA_PLATFORM=wayland")))
                << said.constData();
        }
        QDBusConnection connection = bus.connection(QStringLiteral("seatless"));
        EXPECT_TRUE(waitFor(
            [&] {
                return program.state() != QProcess::Running ||
                       connection.interface()->isServiceRegistered(QStringLiteral("app.quelt.mac"));
            },
            30000));
        ASSERT_EQ(program.state(), QProcess::Running)
            << "ended with " << program.exitCode() << ": "
            << (said + program.readAllStandardError()).constData();
        const auto call = [&](const QString& interface, const QString& method,
                              const QVariantList& arguments) {
            QDBusMessage message =
                QDBusMessage::createMethodCall(QStringLiteral("app.quelt.mac"),
                                               QStringLiteral("/app/quelt/mac"), interface, method);
            message.setArguments(arguments);
            return connection.call(message, QDBus::Block, 20000);
        };
        const QDBusMessage opened =
            call(QStringLiteral("app.quelt.mac.Instance"), QStringLiteral("Open"),
                 {QStringList{QStringLiteral("quelt://seatless.example")}});
        EXPECT_EQ(opened.type(), QDBusMessage::ReplyMessage) << qPrintable(opened.errorMessage());
        const QDBusMessage ping =
            call(QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"), {});
        EXPECT_EQ(ping.type(), QDBusMessage::ReplyMessage) << qPrintable(ping.errorMessage());
        EXPECT_EQ(program.state(), QProcess::Running)
            << (said + program.readAllStandardError()).constData();
        program.terminate();
        EXPECT_TRUE(program.waitForFinished(20000));
    }
}

}  // namespace
