/*
 * Implements the box-shaped domain together with the vector helpers used around it: size checks,
 * distances, weighted sums and the affine map from one box to another. Mapping asks both domains
 * for their dimension, which also confirms that their bounds agree in length, before it writes any
 * output. Size mismatches are reported as errors rather than truncated, except in contains, which
 * answers false.
 */
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>

#include "tolvarine/core.hpp"

namespace Tolvarine {

Domain::Domain(int dimension, double lower_bound, double upper_bound) {
    // The sign must be checked before the casts below, where a negative dimension would become an
    // enormous size. Dimension zero is allowed and gives empty bounds.
    detail::require(dimension >= 0, "domain dimension must be nonnegative");
    detail::require(dimension <= detail::max_dimension,
                    "domain dimension must not exceed " + std::to_string(detail::max_dimension));
    lower.assign(static_cast<std::size_t>(dimension), lower_bound);
    upper.assign(static_cast<std::size_t>(dimension), upper_bound);
    // Equal bounds are accepted, and a NaN bound fails the comparison.
    detail::require(lower_bound <= upper_bound, "domain lower bound must not exceed upper bound");
}

int Domain::dimension() const {
    // The bound vectors can be reached from outside the class, so their agreement is checked on
    // each call rather than assumed from construction.
    detail::require(lower.size() == upper.size(), "domain bound size mismatch");
    return static_cast<int>(lower.size());
}

bool Domain::contains(const std::vector<double>& point) const {
    if (point.size() != lower.size() || point.size() != upper.size()) {
        return false;
    }
    // Both bounds belong to the domain, so a point lying exactly on a face is inside.
    for (std::size_t i = 0; i < point.size(); ++i) {
        if (point[i] < lower[i] || point[i] > upper[i]) {
            return false;
        }
    }
    return true;
}

namespace detail {

void throw_invalid_argument(std::string_view message) {
    throw std::invalid_argument(std::string(message));
}

void require_dimension(const std::vector<double>& values, int dimension, std::string_view label) {
    if (static_cast<int>(values.size()) != dimension) {
        // The text is assembled only on failure, so a passing check allocates nothing; the label
        // "mapping point" gives "mapping point dimension mismatch".
        std::string message(label);
        message += " dimension mismatch";
        throw std::invalid_argument(message);
    }
}

bool all_finite(const std::vector<double>& values) {
    return std::all_of(values.begin(), values.end(), [](double value) { return std::isfinite(value); });
}

double squared_distance(const std::vector<double>& a, const std::vector<double>& b) {
    require(a.size() == b.size(), "distance dimension mismatch");
    double sum = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double difference = a[i] - b[i];
        sum += difference * difference;
    }
    return sum;
}

double weighted_sum(const std::vector<double>& weights, const std::vector<double>& values) {
    require(weights.size() == values.size(), "weight/component size mismatch");
    double sum = 0.0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        // Written as a positive test so that a NaN weight is refused along with negative ones. The
        // weights need not sum to 1, and the result is not normalised.
        require(weights[i] >= 0.0, "weights must be nonnegative");
        sum += weights[i] * values[i];
    }
    return sum;
}

void map_point_between_domains(const std::vector<double>& point, const Domain& from, const Domain& to,
                               std::vector<double>& out) {
    const int dimension = from.dimension();
    require_dimension(point, dimension, "mapping point");
    require(dimension == to.dimension(), "domain mapping dimension mismatch");
    // Each entry is read from `point` before the same entry of `out` is written, so out may alias point.
    out.resize(point.size());
    for (std::size_t i = 0; i < point.size(); ++i) {
        const double lo = from.lower[i];
        const double hi = from.upper[i];
        const double a = to.lower[i];
        const double b = to.upper[i];
        // Mapping 2 from [1, 5] to [0, 10] gives 0 + 10·(1/4) = 2.5. A source interval of zero
        // width has no relative position and would divide by zero, so it maps to the middle of the
        // target.
        out[i] = lo != hi ? a + (b - a) * ((point[i] - lo) / (hi - lo)) : (a + b) * 0.5;
    }
}

std::vector<double> map_point_between_domains(const std::vector<double>& point, const Domain& from, const Domain& to) {
    std::vector<double> out;
    map_point_between_domains(point, from, to, out);
    return out;
}

}  // namespace detail

}  // namespace Tolvarine
