/*
 * Converts the options as sent into the service's own record, with games on for exactly "1" and
 * nothing else.
 */
#include "StartOptions.h"

namespace vesk::tunnel {

StartOptions StartOptions::of(const quelt::TunnelWire::StartOptions& sent) {
    return StartOptions{sent.config, sent.pinned, sent.games == QStringLiteral("1")}.cleaned();
}

StartOptions StartOptions::cleaned() const {
    StartOptions out = *this;
    if (out.pinned && out.pinned->isEmpty()) out.pinned.reset();
    return out;
}

}  // namespace vesk::tunnel
