// The subscription road (a body of any bytes with fixed headers), the
// placeholders of any configuration text, rebuilding from them, and the setup
// source of any pasted text: nothing may crash, and what is built reads back.
#include "base/TextKit.h"
#include "core/ForeignConfig.h"
#include "links/SetupSource.h"
#include "setup/ServerProfile.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);

    if (const auto profile = quelt::ServerProfile::fromSubscription(
            bytes, {{"profile-update-interval", "500"}}, QStringLiteral("p.test"))) {
        if (!profile->xrayConfig || profile->refreshHours != 168) __builtin_trap();
        // The configuration's placeholders are exactly the entrances.
        const auto placeholders = quelt::ForeignConfig::placeholders(*profile->xrayConfig);
        if (placeholders.size() != profile->entrances.size()) __builtin_trap();
        for (qsizetype i = 0; i < placeholders.size(); ++i)
            if (placeholders[i].id != profile->entrances[i].id) __builtin_trap();
    }

    (void)quelt::ForeignConfig::hasPlaceholders(text);
    if (const auto rebuilt = quelt::ForeignConfig::rebuild(text)) {
        // A rebuilt configuration rebuilds to itself, unless a name has white
        // space at an end (one made from a host such as "%20"), which a share
        // text does not keep.
        bool trimmed = true;
        for (const auto& entry : quelt::ForeignConfig::placeholders(*rebuilt))
            trimmed =
                trimmed && quelt::TextKit::trimWhitespaceAndNewlines(entry.name) == entry.name;
        if (trimmed && quelt::ForeignConfig::rebuild(*rebuilt) != rebuilt) __builtin_trap();
    }

    if (const auto source = quelt::SetupSource::fromParsing(text)) {
        (void)source->host();
    } else {
        (void)source.error().errorDescription();
    }
    return 0;
}
