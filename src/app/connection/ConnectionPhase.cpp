// The connection's phases and what moves them: the one table of allowed
// changes that the model consults before each change, and the phase's value.
#include "ConnectionPhase.h"

#include <array>
#include <initializer_list>

namespace vesk {

namespace {

using Kind = ConnectionPhase::Kind;
using Event = ConnectionPhase::Event;

// A set of phase kinds, one bit each.
using Kinds = unsigned;

constexpr Kinds kinds(std::initializer_list<Kind> list) {
    Kinds set = 0;
    for (const Kind k : list) set |= 1u << unsigned(k);
    return set;
}

constexpr Kinds anyKind =
    kinds({Kind::on, Kind::failed, Kind::noSetup, Kind::off, Kind::approving, Kind::starting});
constexpr Kinds notOn = anyKind & ~kinds({Kind::on});
constexpr Kinds notFailed = anyKind & ~kinds({Kind::failed});
// While an attempt runs the phase is never on (the exit check ends the
// attempt before it turns the phase on) and never failed (every failure ends
// the attempt).
constexpr Kinds duringAttempt = kinds({Kind::starting, Kind::approving, Kind::noSetup, Kind::off});

struct Step {
    Event event;
    Kinds from;
    Kind to;
};

// Every phase change the model makes. Requests of the user and of the owner,
// the ends of awaited work and the tunnel's reports come at any time; the
// narrower rows are those the model only reaches from certain phases.
constexpr std::array steps{
    Step{Event::attempt, anyKind, Kind::starting},
    Step{Event::approvalWithdrawn, kinds({Kind::approving}), Kind::off},
    Step{Event::attemptFailed, anyKind, Kind::failed},
    Step{Event::attemptVoid, anyKind, Kind::off},
    Step{Event::awaitingApproval, duringAttempt, Kind::approving},
    Step{Event::activating, duringAttempt, Kind::starting},
    Step{Event::attemptLost, duringAttempt, Kind::failed},
    // A failure stays until the next request.
    Step{Event::tunnelDown, notFailed, Kind::off},
    Step{Event::tunnelRising, notOn, Kind::starting},
    Step{Event::exitCheck, notOn, Kind::starting},
    // One exit check at a time turns the phase on, and it ends there.
    Step{Event::exitSeen, notOn, Kind::on},
    Step{Event::exitMissing, notOn, Kind::failed},
    Step{Event::disconnected, anyKind, Kind::off},
    Step{Event::setupFound, kinds({Kind::noSetup}), Kind::off},
    Step{Event::setupMissing, anyKind, Kind::noSetup},
    Step{Event::setupReplaced, kinds({Kind::failed}), Kind::off},
};

// One row per event, so that an event and a phase give one next phase.
constexpr bool oneRowPerEvent() {
    for (std::size_t i = 0; i < steps.size(); ++i)
        for (std::size_t j = i + 1; j < steps.size(); ++j)
            if (steps[i].event == steps[j].event) return false;
    return true;
}
static_assert(oneRowPerEvent());

}  // namespace

std::optional<ConnectionPhase::Kind> ConnectionPhase::after(Kind from, Event event) {
    for (const Step& step : steps)
        if (step.event == event) {
            if (step.from & kinds({from})) return step.to;
            return std::nullopt;
        }
    return std::nullopt;
}

ConnectionPhase::Kind ConnectionPhase::kind() const {
    if (std::holds_alternative<TunnelExit>(value_)) return Kind::on;
    if (std::holds_alternative<Failed>(value_)) return Kind::failed;
    return std::get<Plain>(value_).kind;
}

QString ConnectionPhase::failure() const {
    if (const auto* f = std::get_if<Failed>(&value_)) return f->text;
    return {};
}

}  // namespace vesk
