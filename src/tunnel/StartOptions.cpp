/*
 * Reads start options from JSON, giving nothing unless the config is a string.
 */
#include "StartOptions.h"

namespace vesk::tunnel {

std::optional<StartOptions> StartOptions::fromJson(const QJsonObject& options) {
    const QJsonValue config = options.value(u"config");
    if (!config.isString()) return std::nullopt;
    // Only the string "1" turns games on; a number 1 or true does not.
    StartOptions out{config.toString(), std::nullopt,
                     options.value(u"games") == QStringLiteral("1")};
    if (const QString pinned = options.value(u"pinned").toString(); !pinned.isEmpty())
        out.pinned = pinned;
    return out;
}

}  // namespace vesk::tunnel
