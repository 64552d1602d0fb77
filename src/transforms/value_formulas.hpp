#pragma once

#include <algorithm>
#include <cmath>

// The numeric pieces the value transforms share with the builder's runtime form and the compositions that raise
// values to powers.
namespace Tolvarine::detail {

/// Values up to this far below 0 are round-off: a value transform takes them as 0 and yields 0 for them.
inline constexpr double negative_round_off = 1e-12;

/// x^q with exact shortcuts: 0 for x = 0, x for q = 1, x·x for q = 2, sqrt(x) for q = 0.5, else pow(x, q).
double value_power(double x, double q);
/// Softplus with cut-offs: t above 40, exp(t) below −40, log1p(exp(t)) between.
double softplus(double t);
/// A transformed value made safe: infinity and NaN become the largest finite double, [−1e-12, 0) becomes 0.
double guard_transformed_value(double f);

}  // namespace Tolvarine::detail
