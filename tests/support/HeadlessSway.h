// sway on its headless backend, started by a test or a benchmark before its
// application object: one output of the given size, no X server, drawn in
// software. Once started, WAYLAND_DISPLAY (an absolute path: the process
// keeps a runtime folder of its own) names it.
#pragma once

#include "SwayServer.h"

#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace quelt::test {

class HeadlessSway {
public:
    // Empty when sway started and made its socket; else why not.
    QString start(QSize output = QSize(1366, 768)) {
        if (!clientRuntime_.isValid()) return QStringLiteral("no temp folder");
        ::chmod(clientRuntime_.path().toLocal8Bit().constData(), 0700);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        useHeadlessSwayBackend(env);
        if (const QString failed = server_.start(headlessSwayConfig(output), env);
            !failed.isEmpty())
            return failed;
        qunsetenv("WAYLAND_SOCKET");
        qunsetenv("DISPLAY");
        qputenv("XDG_RUNTIME_DIR", clientRuntime_.path().toLocal8Bit());
        qputenv("WAYLAND_DISPLAY", server_.socket().toLocal8Bit());
        return {};
    }

private:
    SwayServer server_;
    QTemporaryDir clientRuntime_;
};

}  // namespace quelt::test
