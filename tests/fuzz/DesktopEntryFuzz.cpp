// Desktop entries and their command lines: any file text is read without
// harm, and a split command line never has an empty program.
#include "DesktopEntry.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto entry = vesk::platform::DesktopEntry::parse(bytes, QStringLiteral("ru")))
        if (const auto words = vesk::platform::DesktopEntry::splitExec(entry->exec))
            if (words->isEmpty() || words->first().isEmpty()) std::abort();
    if (const auto words = vesk::platform::DesktopEntry::splitExec(QString::fromUtf8(bytes)))
        if (words->isEmpty() || words->first().isEmpty()) std::abort();
    return 0;
}
