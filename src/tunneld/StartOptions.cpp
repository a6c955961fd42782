/*
 * Copies the options sent over the wire into a start, with an empty pinned tag taken as none.
 */
#include "StartOptions.h"

namespace vesk::tunnel {

StartOptions StartOptions::of(const quelt::TunnelWire::StartOptions& sent) {
    StartOptions out{sent.config, std::nullopt, sent.games == QStringLiteral("1")};
    if (sent.pinned && !sent.pinned->isEmpty()) out.pinned = sent.pinned;
    return out;
}

}  // namespace vesk::tunnel
