// The profile document reader on any body, the stored form on any document,
// and the promise between them: what the reader accepts is stored and read
// back unchanged.
#include "setup/ServerProfile.h"

#include <QJsonDocument>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto profile = quelt::ServerProfile::fromServerJSON(bytes)) {
        const auto back = quelt::ServerProfile::decode(profile->encode());
        if (!back || *back != *profile) std::abort();
    } else {
        (void)profile.error().errorDescription();
    }
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (doc.isObject()) {
        if (const auto stored = quelt::ServerProfile::decode(doc.object())) {
            const auto again = quelt::ServerProfile::decode(stored->encode());
            if (!again || *again != *stored) std::abort();
        }
    }
    return 0;
}
