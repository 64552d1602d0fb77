#pragma once

#include <algorithm>
#include <cmath>

// The numeric pieces of the value transforms, shared by the checked transforms, the builder's runtime form and
// the compositions that raise values to powers.
namespace Tolvarine::detail {

/// Values up to this far below 0 are round-off: a value transform takes them as 0 and yields 0 for them.
inline constexpr double negative_round_off = 1e-12;

/// x^q with exact shortcuts: 0 for x = 0, x for q = 1, x·x for q = 2, sqrt(x) for q = 0.5, else pow(x, q).
double value_power(double x, double q);
/// Softplus with cut-offs: t above 40, exp(t) below −40, log1p(exp(t)) between.
double softplus(double t);
/// A transformed value made safe: infinity and NaN become the largest finite double, [−1e-12, 0) becomes 0.
double guard_transformed_value(double f);

// The value-transform formulas, unguarded. The checked transforms and the builder's runtime transform both
// evaluate these, so the two cannot drift apart by a bit (NoisySmooth alone differs between them).
inline double identity_value(double u) {
    return u;
}
inline double cosine_zero_value(double u, double alpha) {
    return 1.0 - std::cos(u * alpha);
}
inline double oscillatory_value(double u, double epsilon, double alpha) {
    return (std::sin(alpha * u) * epsilon + 1.0) * u;
}
inline double power_value(double u, double alpha, double p) {
    return alpha * value_power(u, p);
}
inline double huber_value(double u, double delta) {
    return u <= delta ? ((0.5 * u) * u) / delta : u + delta * (-0.5);
}
inline double log_value(double u, double alpha) {
    return std::log1p(u * alpha) / alpha;
}
inline double softplus_threshold_value(double u, double tau, double alpha) {
    return (softplus((u - tau) * alpha) - softplus(tau * (-alpha))) / alpha;
}
inline double dead_zone_value(double u, double tau, double p) {
    return value_power(std::max(u - tau, 0.0), p);
}
inline double saturating_value(double u, double cap, double c) {
    return (cap * u) / (u + c);
}
inline double piecewise_power_value(double u, double tau, double p1, double p2) {
    return u <= tau ? value_power(u, p1) : value_power(tau, p1) + value_power(u - tau, p2);
}
// NoisySmooth multiplies in two orders that round differently, and stored values depend on both: the checked
// transform (and the automatic scale sampled through it) multiplies the two sines first ...
inline double noisy_smooth_value(double u, double epsilon, double alpha) {
    return ((std::sin((alpha * 0.371) * u + 1.2345) * std::sin(u * alpha)) * epsilon + 1.0) * u;
}
// ... and the builder's form multiplies epsilon into the second sine before the first.
inline double noisy_smooth_runtime_value(double u, double epsilon, double alpha) {
    return (std::sin((alpha * 0.371) * u + 1.2345) * (std::sin(alpha * u) * epsilon) + 1.0) * u;
}

}  // namespace Tolvarine::detail
