#include "spec/build_cost.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <utility>

#include "spec/resolution.hpp"

namespace Tolvarine::detail {

namespace {

constexpr std::uint64_t saturated = std::numeric_limits<std::uint64_t>::max();

std::uint64_t clamped(std::int64_t value, std::int64_t limit) {
    return static_cast<std::uint64_t>(std::clamp<std::int64_t>(value, 0, limit));
}

// Points of a transform's output space; dimensions beyond the limits are refused later by their own checks.
std::uint64_t output_size(const CoordinateTransformSpec& transform, std::uint64_t function_dimension) {
    std::int64_t size = transform.output_dimension;
    if (transform.kind == CoordinateTransformKind::SubspaceRotation) {
        size = std::max<std::int64_t>(size, static_cast<std::int64_t>(transform.selected_indices.size()));
    } else if (size <= 0) {
        size = static_cast<std::int64_t>(function_dimension);
    }
    return clamped(size, max_transform_dimension);
}

struct CostWalk {
    std::map<std::pair<const FunctionSpec*, int>, BuildCost> seen;

    static void add(BuildCost& total, const BuildCost& part) {
        total.leaf_components = saturating_add(total.leaf_components, part.leaf_components);
        total.matrix_entries = saturating_add(total.matrix_entries, part.matrix_entries);
        total.export_bytes = saturating_add(total.export_bytes, part.export_bytes);
    }

    BuildCost of(const FunctionSpec& spec, int level) {
        // Deeper nesting is refused by construction; its cost does not matter.
        if (level > max_function_nesting) return {};
        const auto key = std::make_pair(&spec, level);
        if (const auto found = seen.find(key); found != seen.end()) return found->second;

        const std::uint64_t n = clamped(spec.dimension, max_function_dimension);
        const auto components = static_cast<std::uint64_t>(spec.components.size());
        const bool deceptive = spec.composition.kind == CompositionKind::DpmSoftmax ||
                               spec.composition.kind == CompositionKind::DpmBgSoftmax;
        const std::uint64_t centers =
            std::max<std::uint64_t>(spec.composition.centers.size(), deceptive ? components : 0);
        BuildCost cost;
        cost.matrix_entries = saturating_multiply(centers, n);
        std::uint64_t reals = saturating_add(cost.matrix_entries, saturating_multiply(3, n));
        std::uint64_t rows = centers;
        for (const ComponentSpec& component : spec.components) {
            const std::uint64_t out = output_size(component.coordinate_transform, n);
            const std::uint64_t entries = saturating_multiply(out, out);
            cost.matrix_entries = saturating_add(cost.matrix_entries, entries);
            reals = saturating_add(reals, saturating_add(entries, saturating_multiply(2, out)));
            rows = saturating_add(rows, out);
            if (component.composed_function) {
                add(cost, of(*component.composed_function, level + 1));
            } else {
                cost.leaf_components = saturating_add(cost.leaf_components, 1);
            }
        }
        cost.export_bytes = saturating_add(
            cost.export_bytes,
            saturating_add(saturating_multiply(reals, real_text_bytes),
                           saturating_add(saturating_multiply(rows, row_text_bytes(level)),
                                          saturating_multiply(components + 1, component_text_bytes(level)))));
        seen.emplace(key, cost);
        return cost;
    }
};

}  // namespace

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept {
    return a > saturated - b ? saturated : a + b;
}

std::uint64_t saturating_multiply(std::uint64_t a, std::uint64_t b) noexcept {
    if (a == 0 || b == 0) return 0;
    return a > saturated / b ? saturated : a * b;
}

std::uint64_t row_text_bytes(int nesting_level) noexcept {
    return 16 + 8 * static_cast<std::uint64_t>(std::max(nesting_level, 0) + 1);
}

std::uint64_t component_text_bytes(int nesting_level) noexcept {
    return 512 + 20 * 8 * static_cast<std::uint64_t>(std::max(nesting_level, 0) + 1);
}

BuildCost function_build_cost(const FunctionSpec& spec) {
    return CostWalk{}.of(spec, 0);
}

}  // namespace Tolvarine::detail
