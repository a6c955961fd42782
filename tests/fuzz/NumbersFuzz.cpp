// The C-locale number readers and writers on any bytes.
#include "base/Numbers.h"

#include <cmath>
#include <cstdint>

// Reads the raw bytes as a double and, if that works, puts the value through the truncating and
// formatting helpers; the integer parser gets the same bytes either way.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    if (const auto d = quelt::Numbers::parseDouble(text, size)) {
        (void)quelt::Numbers::truncSaturating<int>(*d);
        (void)quelt::Numbers::truncInRange<qint64>(*d);
        (void)quelt::Numbers::fixed(*d, 1);
        const QString s = quelt::Numbers::shortest(*d);
        // NaN never equals itself, so only finite values can be compared after the round trip.
        if (std::isfinite(*d) && quelt::Numbers::parseDouble(s) != d) __builtin_trap();
    }
    (void)quelt::Numbers::parseInt64(QString::fromUtf8(text, qsizetype(size)));
    return 0;
}
