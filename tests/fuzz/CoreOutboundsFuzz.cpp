// Any configuration text through the tunnel side's preparation: resolving its
// share-link placeholders, the whole preparation with and without a pin, and
// an observatory answer over it. Each succeeds or fails cleanly; what
// resolves holds no placeholder any more.
#include "base/JsonText.h"
#include "core/CoreVocabulary.h"
#include "daemon/Observatory.h"
#include "document/CoreOutbounds.h"
#include "document/CorePreparation.h"

#include <QByteArray>
#include <QJsonArray>
#include <QString>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);

    if (const auto resolved = vesk::tunnel::CoreOutbounds::resolve(text)) {
        if (const auto root = quelt::JsonText::object(*resolved)) {
            for (const QJsonValue& outbound : root->value(u"outbounds").toArray())
                if (outbound.toObject().value(u"protocol") ==
                    quelt::CoreVocabulary::linkProtocol.toString())
                    __builtin_trap();
        }
    } else {
        (void)resolved.error().errorDescription();
    }

    const vesk::tunnel::CoreRuntime runtime{QStringLiteral("xray0"), 9000};
    for (const bool games : {false, true}) {
        const auto prepared = vesk::tunnel::CorePreparation::prepare(
            {text, games ? std::optional<QString>(QStringLiteral("k-1")) : std::nullopt, games},
            runtime);
        if (prepared && !quelt::JsonText::object(*prepared)) __builtin_trap();
    }
    (void)vesk::tunnel::Observatory::answer(bytes, text);
    return 0;
}
