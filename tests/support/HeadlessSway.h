// sway on its headless backend, started by a test or a benchmark before its
// application object: one output of the given size, no X server, drawn in
// software. sway refuses to run as root: under root it runs as nobody, in a
// runtime folder of nobody's. Once started, WAYLAND_DISPLAY (an absolute
// path: the process keeps a runtime folder of its own) names it.
#pragma once

#include "Wait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace quelt::test {

class HeadlessSway {
public:
    // Empty when sway started and made its socket; else why not.
    QString start(QSize output = QSize(1366, 768)) {
        if (!runtime_.isValid() || !clientRuntime_.isValid())
            return QStringLiteral("no temp folder");
        ::chmod(runtime_.path().toLocal8Bit().constData(), 0700);
        ::chmod(clientRuntime_.path().toLocal8Bit().constData(), 0700);
        QFile config(runtime_.filePath(QStringLiteral("config")));
        if (!config.open(QIODevice::WriteOnly)) return QStringLiteral("no sway config");
        config.write(QStringLiteral("output HEADLESS-1 resolution %1x%2 position 0 0\n"
                                    "xwayland disable\n")
                         .arg(output.width())
                         .arg(output.height())
                         .toUtf8());
        config.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_SOCKET"));
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        env.insert(QStringLiteral("HOME"), runtime_.path());
        env.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
        env.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
        env.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
        QStringList command{QStringLiteral("sway"), QStringLiteral("-c"), config.fileName()};
        if (::getuid() == 0) {
            constexpr uid_t nobody = 65534;
            if (::chown(runtime_.path().toLocal8Bit().constData(), nobody, nobody) != 0 ||
                ::chown(config.fileName().toLocal8Bit().constData(), nobody, nobody) != 0)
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
        QString socket;
        // Ready once its socket is there.
        waitFor(
            [&] {
                if (server_.state() != QProcess::Running) return true;
                for (const QString& name : QDir(runtime_.path()).entryList(QDir::System))
                    if (name.startsWith(QLatin1String("wayland-")) &&
                        !name.endsWith(QLatin1String(".lock"))) {
                        socket = runtime_.filePath(name);
                        return true;
                    }
                return false;
            },
            20000);
        if (socket.isEmpty()) return QStringLiteral("sway made no socket");
        qunsetenv("WAYLAND_SOCKET");
        qunsetenv("DISPLAY");
        qputenv("XDG_RUNTIME_DIR", clientRuntime_.path().toLocal8Bit());
        qputenv("WAYLAND_DISPLAY", socket.toLocal8Bit());
        return {};
    }

    ~HeadlessSway() {
        if (server_.state() == QProcess::NotRunning) return;
        server_.terminate();
        if (!server_.waitForFinished(5000)) server_.kill();
        server_.waitForFinished(5000);
    }

private:
    QTemporaryDir runtime_;
    QTemporaryDir clientRuntime_;
    QProcess server_;
};

}  // namespace quelt::test
