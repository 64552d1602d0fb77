/*
 * Picks the box that a component's transformed points are mapped from, either by choosing
 * coordinates of the function's box or by falling back to the default bounds.
 */
#include "builder/component_pipeline.hpp"

#include <cstddef>
#include <vector>

namespace Tolvarine::detail {

Domain selected_domain(const Domain& domain, const std::vector<int>& selected_indices) {
    require(!selected_indices.empty(), "selected domain needs at least one index");
    const auto dimension = static_cast<std::size_t>(domain.dimension());
    Domain box;
    box.lower.reserve(selected_indices.size());
    box.upper.reserve(selected_indices.size());
    // Indices may repeat and come in any order: {2, 0} gives a box whose first side is coordinate
    // 2, and {1, 1} gives coordinate 1 twice.
    for (int index : selected_indices) {
        require(index >= 0 && static_cast<std::size_t>(index) < dimension, "selected domain index out of range");
        box.lower.push_back(domain.lower[static_cast<std::size_t>(index)]);
        box.upper.push_back(domain.upper[static_cast<std::size_t>(index)]);
    }
    return box;
}

Domain component_source_box(const Domain& function_domain, const std::vector<int>* selected, int output_dimension) {
    if (selected != nullptr) {
        return selected_domain(function_domain, *selected);
    }
    if (output_dimension == function_domain.dimension()) {
        return function_domain;
    }
    return Domain(output_dimension, default_lower_bound, default_upper_bound);
}

}  // namespace Tolvarine::detail
