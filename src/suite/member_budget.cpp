#include "suite/member_budget.hpp"

#include <algorithm>
#include <limits>
#include <string>

namespace Tolvarine::detail {

namespace {

int nesting_levels(const SuiteSpec& spec) {
    return spec.nested_probability > 0.0 ? spec.max_nested_composition_depth : 0;
}

std::string count_text(std::uint64_t count) {
    return count == std::numeric_limits<std::uint64_t>::max() ? "more than 2^64" : std::to_string(count);
}

// What one function with `components` components of `width` coordinates each costs at a nesting level.
BuildCost function_cost(std::uint64_t components, std::uint64_t width, std::uint64_t dimension, int level) {
    BuildCost cost;
    const std::uint64_t centers = saturating_multiply(components, dimension);
    cost.matrix_entries = saturating_add(saturating_multiply(components, saturating_multiply(width, width)), centers);
    const std::uint64_t reals = saturating_add(
        cost.matrix_entries, saturating_add(saturating_multiply(components, saturating_multiply(2, width)),
                                            saturating_multiply(3, dimension)));
    const std::uint64_t rows = saturating_add(saturating_multiply(components, width), components);
    cost.export_bytes =
        saturating_add(saturating_multiply(reals, real_text_bytes),
                       saturating_add(saturating_multiply(rows, row_text_bytes(level)),
                                      saturating_multiply(components + 1, component_text_bytes(level))));
    return cost;
}

void add_times(BuildCost& total, const BuildCost& part, std::uint64_t times) {
    total.matrix_entries = saturating_add(total.matrix_entries, saturating_multiply(part.matrix_entries, times));
    total.export_bytes = saturating_add(total.export_bytes, saturating_multiply(part.export_bytes, times));
}

}  // namespace

BuildCost worst_member_cost(const SuiteSpec& spec, int dimension, bool composed_members) {
    const auto n = static_cast<std::uint64_t>(std::max(dimension, 0));
    // A base-function member: one component over every coordinate.
    BuildCost worst = function_cost(1, n, 0, 0);
    worst.leaf_components = 1;
    if (!composed_members) return worst;

    const auto k = static_cast<std::uint64_t>(std::max(spec.max_components, 0));
    BuildCost composed;
    std::uint64_t functions = 1;  // at the current level
    for (int level = 0; level <= nesting_levels(spec); ++level) {
        add_times(composed, function_cost(k, n, n, level), functions);
        functions = saturating_multiply(functions, k);
    }
    composed.leaf_components = functions;
    return composed.matrix_entries >= worst.matrix_entries ? composed : worst;
}

void require_members_within_budget(const SuiteSpec& spec, int dimension, bool composed_members) {
    const BuildCost cost = worst_member_cost(spec, dimension, composed_members);
    const int levels = composed_members ? nesting_levels(spec) + 1 : 0;
    require_within_budget(cost, "suite member", [&](const std::string& unit) {
        if (unit == "leaf components") {
            return "max_components (" + std::to_string(spec.max_components) +
                   ") to the power max_nested_composition_depth + 1 (" + std::to_string(levels) +
                   ") with nested_probability above 0";
        }
        std::string text = "dimension (" + std::to_string(dimension) + ") squared";
        if (levels > 0) {
            text += " times up to max_components (" + std::to_string(spec.max_components) + ") components at each of " +
                    std::to_string(levels) + " level" + (levels == 1 ? "" : "s") +
                    " (max_nested_composition_depth + 1)";
        }
        return text + ": " + count_text(unit == "matrix entries" ? cost.matrix_entries : cost.export_bytes);
    });
}

}  // namespace Tolvarine::detail
