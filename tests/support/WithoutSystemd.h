// A machine without systemd, as the activation of the tunnel service meets
// it in the tests: the service's program beside the application, any core
// found, and an installation step whose stand-in puts the program where the
// real one does.
#pragma once

#include "vpn/ServiceActivation.h"

#include <QCoro/QCoroTask>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <optional>

namespace quelt::test {

// Sets `activation` on such a machine: `bundled` is the program beside the
// application, `installed` where the installation step copies it (counting
// the password prompts it stands for in `prompts`), and `folder` a folder
// of the test's own where systemd is looked for and not found. `installed`
// and `prompts` outlive the activation.
inline void withoutSystemd(vesk::platform::ServiceActivation& activation, const QString& folder,
                           const QString& bundled, const QString& installed, int& prompts) {
    activation.setServiceProgram(bundled);
    activation.setInstalledProgram(installed);
    activation.setCoreLookup([](const QString&) { return true; });
    activation.setSystemdFolder(QDir(folder).filePath(QStringLiteral("no-systemd")));
    activation.setStartWaitMs(300);
    activation.setInstaller(
        [&installed, &prompts](QString program, QString) -> QCoro::Task<std::optional<int>> {
            ++prompts;
            QDir().mkpath(QFileInfo(installed).absolutePath());
            QFile::remove(installed);
            co_return QFile::copy(program, installed) ? 0 : 2;
        });
}

}  // namespace quelt::test
