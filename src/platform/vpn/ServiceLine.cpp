#include "ServiceLine.h"

namespace vesk::platform {

std::optional<ServiceLine::Read> ServiceLine::next(QIODevice& device) {
    while (device.canReadLine()) {
        // One byte more than a whole line at the limit may hold: a piece
        // that reaches it is a line past the limit.
        const QByteArray piece = device.readLine(limit_ + 2);
        const bool ends = piece.endsWith('\n');
        if (skipping_) {
            if (ends) skipping_ = false;
            continue;
        }
        if (ends && piece.size() <= limit_ + 1) return Read{false, piece.chopped(1)};
        skipping_ = !ends;
        return Read{true, {}};
    }
    if (skipping_) {
        device.skip(device.bytesAvailable());
        return std::nullopt;
    }
    // No line break yet, and already more than a line may hold.
    if (device.bytesAvailable() > limit_) {
        skipping_ = true;
        device.skip(device.bytesAvailable());
        return Read{true, {}};
    }
    return std::nullopt;
}

}  // namespace vesk::platform
