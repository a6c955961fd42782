// The race's answer test on any body: the first two bytes pick the status.
#include "service/TwoRoads.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int status = (int(data[0]) << 8 | int(data[1])) % 700;
    const QByteArray body(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    (void)quelt::TwoRoads::isAnswer(quelt::HttpTransport::Answer{body, status, {}});
    (void)quelt::TwoRoads::isAnswer(quelt::HttpTransport::Answer{body, std::nullopt, {}});
    return 0;
}
