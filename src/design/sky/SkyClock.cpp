/*
 * Sums the gaps between consecutive running frames; a pause forgets the previous frame, so paused
 * time is never added.
 */
#include "sky/SkyClock.h"

namespace quelt::design {

double SkyClock::seconds(double frameTime, bool paused) {
    if (paused) {
        last_.reset();
        return accumulated_;
    }
    if (last_) {
        const double dt = frameTime - *last_;
        if (dt > 0 && dt < 0.25) accumulated_ += dt;
    }
    last_ = frameTime;
    return accumulated_;
}

}  // namespace quelt::design
