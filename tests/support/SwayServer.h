// sway started by a test or a benchmark, before its application object, in a
// runtime folder of its own: its configuration and backend are the
// caller's, drawn in software. sway refuses to run as root: under root it
// runs as nobody, in a runtime folder of nobody's. Every desktop the tests
// start sway for starts it here.
#pragma once

#include "Wait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace quelt::test {

class SwayServer {
public:
    // Empty when sway started on `config` and made its sockets; else why
    // not. `env`: what it runs in, with its backend's variables; its runtime
    // folder, home and renderer are set here.
    QString start(const QByteArray& config, QProcessEnvironment env) {
        if (!runtime_.isValid()) return QStringLiteral("no temp folder");
        ::chmod(runtime_.path().toLocal8Bit().constData(), 0700);
        QFile file(runtime_.filePath(QStringLiteral("config")));
        if (!file.open(QIODevice::WriteOnly)) return QStringLiteral("no sway config");
        file.write(config);
        file.close();
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_SOCKET"));
        env.remove(QStringLiteral("SWAYSOCK"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        env.insert(QStringLiteral("HOME"), runtime_.path());
        env.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
        QStringList command{QStringLiteral("sway"), QStringLiteral("-c"), file.fileName()};
        if (::getuid() == 0) {
            constexpr uid_t nobody = 65534;
            if (::chown(runtime_.path().toLocal8Bit().constData(), nobody, nobody) != 0 ||
                ::chown(file.fileName().toLocal8Bit().constData(), nobody, nobody) != 0)
                return QStringLiteral("cannot hand the runtime folder to nobody");
            command =
                QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(nobody),
                            QStringLiteral("--regid=%1").arg(nobody),
                            QStringLiteral("--clear-groups")} +
                command;
        }
        server_.setProcessEnvironment(env);
        server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server_.setStandardOutputFile(QProcess::nullDevice());
        server_.start(command.takeFirst(), command);
        if (!server_.waitForStarted(10000))
            return QStringLiteral("sway did not start: ") + server_.errorString();
        // Ready once its sockets are there.
        waitFor(
            [&] {
                if (server_.state() != QProcess::Running) return true;
                for (const QString& name : QDir(runtime_.path()).entryList(QDir::System)) {
                    if (name.endsWith(QLatin1String(".lock"))) continue;
                    if (name.startsWith(QLatin1String("wayland-")))
                        socket_ = runtime_.filePath(name);
                    if (name.startsWith(QLatin1String("sway-ipc.")))
                        ipcSocket_ = runtime_.filePath(name);
                }
                return !socket_.isEmpty() && !ipcSocket_.isEmpty();
            },
            20000);
        if (socket_.isEmpty() || ipcSocket_.isEmpty()) return QStringLiteral("sway made no socket");
        return {};
    }

    ~SwayServer() {
        if (server_.state() == QProcess::NotRunning) return;
        server_.terminate();
        if (!server_.waitForFinished(5000)) server_.kill();
        server_.waitForFinished(5000);
    }

    // Its Wayland socket and its command socket, absolute paths.
    const QString& socket() const { return socket_; }
    const QString& ipcSocket() const { return ipcSocket_; }
    QString runtime() const { return runtime_.path(); }

private:
    QTemporaryDir runtime_;
    QProcess server_;
    QString socket_;
    QString ipcSocket_;
};

// sway's headless backend: one output of `output`'s size, no X server and
// no input devices.
inline QByteArray headlessSwayConfig(QSize output) {
    return QStringLiteral(
               "output HEADLESS-1 resolution %1x%2 position 0 0\n"
               "xwayland disable\n")
        .arg(output.width())
        .arg(output.height())
        .toUtf8();
}
inline void useHeadlessSwayBackend(QProcessEnvironment& env) {
    env.remove(QStringLiteral("DISPLAY"));
    env.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
    env.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
}

}  // namespace quelt::test
