// The time of an animated sky layer: it stops while the sky is paused and
// skips long gaps between frames, so motion resumes where it stopped instead
// of jumping.
#pragma once

#include <optional>

namespace quelt::design {

class SkyClock {
public:
    // The sky time for a frame at `frameTime` (seconds on any steady clock).
    // A running frame less than 0.25 s after the previous running frame
    // advances the time by the gap; a paused frame, the first running frame
    // and a longer (or backward) gap do not.
    double seconds(double frameTime, bool paused);

private:
    double accumulated_ = 0;
    std::optional<double> last_;
};

}  // namespace quelt::design
