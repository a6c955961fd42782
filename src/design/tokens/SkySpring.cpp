#include "tokens/SkySpring.h"

#include <cmath>
#include <numbers>

namespace quelt::design {

double SkySpring::stiffness() const {
    if (!(response > 0)) return 0;
    const double omega = 2 * std::numbers::pi / response;
    return omega * omega;
}

double SkySpring::dampingCoefficient() const {
    if (!(response > 0)) return 0;
    return 4 * std::numbers::pi * damping / response;
}

SkySpring::Animation SkySpring::animation() const {
    if (!(response > 0)) return {0, 1, 1, 0.001};
    // The integrator's step maps (offset, velocity) linearly; its two
    // eigenvalues multiply to 1 - damping and add to 2 - spring * dt - damping.
    // Choosing them as exp(root * dt) of the continuous spring's roots makes
    // every 16 ms sample follow the spring itself, where simply scaling k and c
    // by the step lags it by a tenth at these stiffnesses.
    const double dt = qtStepSeconds;
    const double omega = 2 * std::numbers::pi / response;
    const double zeta = damping;
    double sum = 0;
    if (zeta < 1) {
        sum = 2 * std::exp(-zeta * omega * dt) * std::cos(omega * std::sqrt(1 - zeta * zeta) * dt);
    } else {
        const double root = std::sqrt(zeta * zeta - 1);
        sum = std::exp(-omega * (zeta - root) * dt) + std::exp(-omega * (zeta + root) * dt);
    }
    const double qtDamping = 1 - std::exp(-dampingCoefficient() * dt);
    const double qtSpring = (2 - qtDamping - sum) / dt;
    return {qtSpring, qtDamping, 1, 0.001};
}

double SkySpring::valueAt(double seconds) const {
    if (!(response > 0) || seconds <= 0) return seconds <= 0 ? 0 : 1;
    const double omega = 2 * std::numbers::pi / response;
    const double zeta = damping;
    if (zeta < 1) {
        const double omegaD = omega * std::sqrt(1 - zeta * zeta);
        return 1 - std::exp(-zeta * omega * seconds) *
                       (std::cos(omegaD * seconds) +
                        zeta * omega / omegaD * std::sin(omegaD * seconds));
    }
    if (zeta == 1) return 1 - std::exp(-omega * seconds) * (1 + omega * seconds);
    const double root = std::sqrt(zeta * zeta - 1);
    const double r1 = -omega * (zeta - root);
    const double r2 = -omega * (zeta + root);
    // x(0) = 0, x'(0) = 0 with x -> 1.
    const double a = r2 / (r1 - r2);
    const double b = -r1 / (r1 - r2);
    return 1 + a * std::exp(r1 * seconds) + b * std::exp(r2 * seconds);
}

}  // namespace quelt::design
