#include "StartOptions.h"

#include "tunnel/TunnelWire.h"

namespace vesk::tunnel {

std::optional<StartOptions> StartOptions::fromJson(const QJsonObject& options) {
    const QJsonValue config = options.value(quelt::TunnelWire::configOption);
    if (!config.isString()) return std::nullopt;
    StartOptions out{config.toString(), std::nullopt,
                     options.value(quelt::TunnelWire::gamesOption) == QStringLiteral("1")};
    if (const QString pinned = options.value(quelt::TunnelWire::pinnedOption).toString();
        !pinned.isEmpty())
        out.pinned = pinned;
    return out;
}

}  // namespace vesk::tunnel
