// Hostile calls of the tray item's menu over the bus, as any program on the
// session bus may make them: the time from sending the call to its answer
// (the item's menu and the caller share this process, on a bus of the
// benchmark's own), with the marshalling of both sides. Each must stay well
// under a second; before the menu bounded its work by its own size, a
// million ids held the program for 19 s and grew it by 450 MB.
#include "AppBenchMain.h"
#include "PrivateBus.h"

#include "DBusMenuExporter.h"

#include <QAction>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QEventLoop>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

namespace {

using vesk::platform::DBusMenuExporter;

// The tray program's menu on a bus of its own, and a caller.
struct MenuOnBus {
    MenuOnBus() {
        DBusMenuExporter::registerTypes();
        for (int i = 0; i < 5; ++i)
            actions.append(new QAction(QStringLiteral("entry %1").arg(i), &exporter));
        QList<QAction*> entries = actions;
        entries.insert(2, nullptr);
        entries.insert(5, nullptr);
        exporter.setActions(entries);
        QDBusConnection program = bus.connection(QStringLiteral("program"));
        program.registerObject(
            QStringLiteral("/MenuBar"), &exporter,
            QDBusConnection::ExportScriptableContents | QDBusConnection::ExportAllProperties);
        service = program.baseService();
        caller = bus.connection(QStringLiteral("caller"));
    }
    // The answer to `method` with `arguments`, waited for in the event loop.
    QDBusMessage call(const QString& method, const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            service, QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu"), method);
        message.setArguments(arguments);
        QDBusPendingCall pending = caller.asyncCall(message, 25000);
        while (!pending.isFinished())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return pending.reply();
    }

    vesk::test::PrivateBus bus;
    DBusMenuExporter exporter;
    QList<QAction*> actions;
    QString service;
    QDBusConnection caller{QString()};
};

QVariant clicks(int count) {
    return QVariant::fromValue(QList<DBusMenuExporter::MenuEvent>(
        count,
        DBusMenuExporter::MenuEvent{1, QStringLiteral("clicked"), QDBusVariant(QString()), 0u}));
}

// Argument: which call. 0: GetGroupProperties with a million copies of one
// id; 1: AboutToShowGroup with a million ids of the root; 2: EventGroup with
// 200,000 clicks; 3: GetProperty of an unknown property (refused); 4:
// GetGroupProperties of one entry with a million property names, the label
// among them.
void BM_HostileMenuCall(benchmark::State& state) {
    MenuOnBus menu;
    const int which = int(state.range(0));
    const QList<int> million(1'000'000, which == 0 ? 1 : 0);
    const QVariant events = which == 2 ? clicks(200'000) : QVariant();
    QStringList names;
    if (which == 4) {
        names = QStringList(1'000'000, QStringLiteral("x-junk"));
        names[names.size() / 2] = QStringLiteral("label");
    }
    bool answered = true;
    for (auto _ : state) {
        QDBusMessage reply;
        switch (which) {
            case 0:
                reply = menu.call(QStringLiteral("GetGroupProperties"),
                                  {QVariant::fromValue(million), QStringList()});
                break;
            case 1:
                reply =
                    menu.call(QStringLiteral("AboutToShowGroup"), {QVariant::fromValue(million)});
                break;
            case 2:
                reply = menu.call(QStringLiteral("EventGroup"), {events});
                break;
            case 3:
                reply = menu.call(QStringLiteral("GetProperty"), {1, QStringLiteral("x-none")});
                break;
            default:
                reply = menu.call(QStringLiteral("GetGroupProperties"),
                                  {QVariant::fromValue(QList<int>{1}), names});
                break;
        }
        answered = answered &&
                   (reply.type() == QDBusMessage::ReplyMessage ||
                    (reply.type() == QDBusMessage::ErrorMessage &&
                     reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.NoReply")));
        // The clicks' actions run after the answer.
        QCoreApplication::processEvents();
    }
    if (!answered) state.SkipWithError("a call went unanswered");
}
BENCHMARK(BM_HostileMenuCall)->DenseRange(0, 4)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return vesk::bench::runBenchmarks<QGuiApplication>(argc, argv);
}
