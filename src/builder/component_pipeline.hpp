#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include "core/kernels.hpp"
#include "tolvarine/core.hpp"
#include "tolvarine/transforms.hpp"
#include "transforms/value_formulas.hpp"

// The steps of a component that both its evaluation and the sampling of its automatic scale take, so that the two
// treat the optimum and round-off alike.
namespace Tolvarine::detail {

/// `domain` restricted to the selected coordinates, in their order; throws std::invalid_argument for no index
/// or an index outside the box.
Domain selected_domain(const Domain& domain, const std::vector<int>& selected_indices);

/// The box a component's transformed points come from: the selected coordinates of the function's box for a
/// subspace rotation (`selected` not null), the function's box for a transform of the function's dimension, and
/// the default box otherwise; throws like selected_domain.
Domain component_source_box(const Domain& function_domain, const std::vector<int>* selected, int output_dimension);

/// A transformed point within this squared distance (1e-12 apart) of the transform's target is taken as the target.
inline constexpr double optimum_snap_squared_distance = 1e-24;

/// A coordinate this far from the target's puts the point outside the snap distance whatever the rounding of the sum:
/// its square alone exceeds it, and adding squares never rounds below a term.
inline constexpr double optimum_snap_coordinate_gap = 2e-12;

/// True when the transformed point (as many entries as the target) lies at the target; the child then gets its own
/// optimum exactly, free of mapping round-off. Summed in the order of squared_distance, where no coordinate rules
/// the point out first.
inline bool at_target(const double* transformed, const std::vector<double>& target) {
    if (any_apart(transformed, target.data(), target.size(), optimum_snap_coordinate_gap)) return false;
    double distance = 0.0;
    for (std::size_t i = 0; i < target.size(); ++i) {
        const double difference = transformed[i] - target[i];
        distance += difference * difference;
    }
    return distance <= optimum_snap_squared_distance;
}

/// Sets `excess` to a raw child value's excess over the child's optimum value, round-off below it taken as 0;
/// false for a value that is not finite or lies clearly below.
inline bool component_excess(double raw, double child_fopt, double& excess) {
    if (!std::isfinite(raw)) {
        return false;
    }
    excess = raw - child_fopt;
    if (excess >= -negative_round_off && excess < 0.0) {
        excess = 0.0;
    }
    return excess >= 0.0;
}

}  // namespace Tolvarine::detail
