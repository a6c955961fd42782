// A message bus of a test's own (dbus-daemon started by the test): only the
// services the test itself registers run on it.
#pragma once

#include <QDBusConnection>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <signal.h>

#include <utility>

namespace vesk::test {

// A message bus of the test's own, on which no service runs but those the
// test starts and none is started on demand: whatever owns the name on the
// session bus (the desktop's own service, another test's fake running
// at the same time) stays out of sight, so "no service yet" really holds.
class PrivateBus {
    // No service files: a name is owned only by whoever takes it.
    static constexpr char configuration[] =
        R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

public:
    PrivateBus() {
        if (!dir_.isValid()) return;
        QFile config(dir_.filePath(QStringLiteral("bus.conf")));
        if (!config.open(QIODevice::WriteOnly)) return;
        config.write(QString::fromLatin1(configuration).arg(dir_.path()).toUtf8());
        config.close();
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=") + config.fileName(),
                       QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        while (!daemon_.canReadLine() && daemon_.waitForReadyRead(10000)) {
        }
        address = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus() {
        resume();
        for (const QString& name : std::as_const(names_)) QDBusConnection::disconnectFromBus(name);
        daemon_.terminate();
        daemon_.waitForFinished(5000);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // The connection called `name` to this bus, made on first use.
    QDBusConnection connection(const QString& name) {
        if (!names_.contains(name)) names_.append(name);
        return QDBusConnection::connectToBus(address, name);
    }

    // Stops the bus's daemon, as a stalled bus is: messages wait in its
    // sockets until resume().
    void stall() {
        if (daemon_.processId() > 0) ::kill(pid_t(daemon_.processId()), SIGSTOP);
    }
    void resume() {
        if (daemon_.processId() > 0) ::kill(pid_t(daemon_.processId()), SIGCONT);
    }

    // Empty when the bus did not start.
    QString address;

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QStringList names_;
};

}  // namespace vesk::test
