// What a user types as a bypass site, through the normaliser and the
// punycode encoder.
#include "base/Punycode.h"
#include "core/BypassSites.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString typed = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!quelt::Punycode::encode(typed)) __builtin_trap();
    (void)quelt::Punycode::domain(typed);
    if (const auto name = quelt::BypassSites::normalize(typed)) {
        // A result is lower-case ASCII within the length limit. (It need not
        // be its own normal form: "www.www.a.com" keeps one "www.".)
        if (name->size() > 253 || name->isEmpty()) __builtin_trap();
        for (const QChar c : *name)
            if (c.unicode() > 127 || c.isUpper()) __builtin_trap();
    }
    (void)quelt::BypassSites::domains({QStringLiteral("banks"), typed}, {typed, typed});
    return 0;
}
