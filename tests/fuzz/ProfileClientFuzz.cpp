// The setup fetch's reading of one answer, on any body: the first two bytes
// pick the status (0 stands for a response that is not HTTP), the third
// whether the link is the service's own.
#include "BuildSettings.h"
#include "setup/ProfileClient.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const int code = (int(data[0]) << 8 | int(data[1])) % 600;
    const std::optional<int> status = code == 0 ? std::nullopt : std::optional<int>(code);
    const QString host = data[2] & 1 ? quelt::BuildSettings::clipboardHosts().first()
                                     : QStringLiteral("Provider.test");
    const QByteArray body(reinterpret_cast<const char*>(data + 3), qsizetype(size - 3));
    const quelt::HttpTransport::Answer answer{body, status, {{"profile-title", body.left(64)}}};
    const quelt::ProfileClient::Result result = quelt::ProfileClient::read(answer, host);
    if (!result) (void)result.error().errorDescription();
    return 0;
}
