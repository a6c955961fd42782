// The latency state of one entrance in the connection model: a measured
// latency, or why there is none.
#pragma once

#include <variant>

namespace vesk {

class EntrancePing {
public:
    enum class Kind { ms, unknown, measuring, silent };

    // Nothing known, as a map lookup without an entry gives it.
    EntrancePing() = default;

    // A latency in whole milliseconds, at least 1.
    static EntrancePing ms(int value) { return EntrancePing(Kind::ms, value); }
    // Nothing known (the model never stores this case).
    static EntrancePing unknown() { return EntrancePing(Kind::unknown); }
    // A probe runs, or the core has not tried the entrance yet.
    static EntrancePing measuring() { return EntrancePing(Kind::measuring); }
    // The entrance did not answer.
    static EntrancePing silent() { return EntrancePing(Kind::silent); }

    Kind kind() const { return kind_; }
    bool isMs() const { return kind_ == Kind::ms; }
    // The milliseconds of the case ms; 0 otherwise.
    int value() const { return value_; }

    bool operator==(const EntrancePing&) const = default;

private:
    explicit EntrancePing(Kind kind, int value = 0) : kind_(kind), value_(value) {}
    Kind kind_ = Kind::unknown;
    int value_ = 0;
};

}  // namespace vesk
