// Host tests on any text: a host comes from links the user pastes and pages
// the cinema window opens.
#include "service/OurSites.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString host = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const bool ours = quelt::OurSites::isOurs(host);
    const bool cinema = quelt::OurSites::isCinema(host);
    // Every cinema host lies under one of the domains.
    if (cinema && !ours) __builtin_trap();
    return 0;
}
