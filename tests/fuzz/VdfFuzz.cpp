// Steam's key-value text: any bytes, any nesting.
#include "booster/Vdf.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const quelt::GameFinder::Vdf v = quelt::GameFinder::parseVDF(bytes);
    // A missing "libraryfolders" block ends the run quietly; the looked-up paths are thrown away,
    // since reading them without a crash is the whole check.
    if (const auto* folders = v.object(QStringLiteral("libraryfolders")))
        for (const auto& m : folders->members) (void)m.value.textOf(QStringLiteral("path"));
    return 0;
}
