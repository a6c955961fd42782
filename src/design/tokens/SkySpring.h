// A spring given as the platform's response (seconds) and damping fraction.
#pragma once

namespace quelt::design {

struct SkySpring {
    double response = 0;
    double damping = 0;

    bool operator==(const SkySpring&) const = default;

    // What QML's SpringAnimation needs to move like this spring. Its integrator
    // adds spring * offset - damping * velocity to the velocity every 16 ms
    // step (mass 1); the parameters are chosen so that its steps decay and
    // oscillate as the continuous spring does.
    struct Animation {
        double spring = 0;
        double damping = 0;
        double mass = 1;
        double epsilon = 0.001;
        bool operator==(const Animation&) const = default;
    };
    Animation animation() const;

    // The continuous model behind response and damping fraction (mass 1).
    double stiffness() const;
    double dampingCoefficient() const;
    // Where an undamped start at 0 heading to 1 is after `seconds`.
    double valueAt(double seconds) const;

    static constexpr double qtStepSeconds = 0.016;
};

}  // namespace quelt::design
