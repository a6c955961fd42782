// The Riot Client's list of installs, through the real reader.
#include "booster/LauncherFiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

// Each input replaces the file in one static temporary folder that every run shares. Finding no
// client is fine, but a path that is returned must be absolute.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir root;
    QFile file(root.path() + QStringLiteral("/RiotClientInstalls.json"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    // Closing flushes the buffered bytes before the reader opens the file.
    file.close();
    const auto client = quelt::GameFinder::riotClient(root.path());
    if (client && !client->startsWith(u'/')) std::abort();
    return 0;
}
