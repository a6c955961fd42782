/*
 * Reads a kind from its JSON text, with `other` as the fallback.
 */
#include "releases/ReleaseKind.h"

namespace quelt {

std::optional<ReleaseKind> releaseKindFromJson(const QJsonValue& v) {
    if (!v.isString()) return std::nullopt;
    return fromRawValue<ReleaseKind>(v.toString()).value_or(ReleaseKind::other);
}

}  // namespace quelt
