// Whether the first-run welcome screen is shown, and whether it now counts as
// seen: shown only to someone who has neither seen it nor set anything up.
#pragma once

namespace quelt::WelcomeGate {

struct Decision {
    bool show = false;
    bool markSeen = false;
    bool operator==(const Decision&) const = default;
};

constexpr Decision decide(bool hasSeen, bool hasSetup) {
    if (hasSeen) return {false, false};
    // Someone who already has a setup skips the welcome for good.
    return hasSetup ? Decision{false, true} : Decision{true, false};
}

}  // namespace quelt::WelcomeGate
