// The tunnel extension's answer to a measurement request, on any bytes.
#include "connection/CoreObservation.h"

#include <cmath>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray answer(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto observation = vesk::CoreObservation::fromAnswer(answer)) {
        for (const auto& health : observation->entrances) {
            // A loss that is not a number is absent, never NaN.
            if (health.loss && std::isnan(*health.loss)) __builtin_trap();
        }
    }
    return 0;
}
