// The Riot product's settings file, through the real reader: the input is
// written as the settings file of a temporary Riot folder.
#include "booster/LauncherFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir root;
    static const QString folder = root.path() + QStringLiteral("/Metadata/valorant.live");
    static const bool made = QDir().mkpath(folder);
    if (!made) std::abort();
    QFile file(folder + QStringLiteral("/valorant.live.product_settings.yaml"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.close();
    const auto path = quelt::GameFinder::riotInstallPath(root.path(), QStringLiteral("valorant"));
    if (path && (!path->startsWith(u'/') || path->contains(QStringLiteral("..")))) std::abort();
    return 0;
}
