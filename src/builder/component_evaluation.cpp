#include "builder/component_evaluation.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "builder/component_pipeline.hpp"
#include "core/kernels.hpp"
#include "transforms/value_formulas.hpp"

namespace Tolvarine {

namespace {

void map_into_box(const detail::RuntimeDomainMap& map, const double* y, std::size_t size, double* z) {
    detail::kernels().box_map(y, size, map.source_lower.data(), map.source_width.data(), map.target_lower.data(),
                              map.target_width.data(), z);
}

}  // namespace

void detail::map_component_domain(const detail::RuntimeDomainMap& map, const std::vector<double>& y,
                                  std::vector<double>& z) {
    z.resize(y.size());
    map_into_box(map, y.data(), y.size(), z.data());
}

void detail::child_point(const detail::EvaluableComponent& component, const double* transformed, double* out) {
    if (detail::at_target(transformed, component.target_xopt)) {
        std::copy(component.child_xopt.begin(), component.child_xopt.end(), out);
    } else {
        map_into_box(component.domain_map, transformed, component.target_xopt.size(), out);
    }
}

double detail::apply_runtime_value_transform(const detail::RuntimeValueTransform& transform, double u) {
    return detail::guard_transformed_value(transform.formula(u, transform.parameters.data()));
}

bool detail::finalize_component_value(const detail::EvaluableComponent& component, double raw, double& out) {
    double excess = 0.0;
    if (!detail::component_excess(raw, component.child_fopt, excess)) return false;
    const double value = apply_runtime_value_transform(component.value_transform, excess);
    if (!(value >= 0.0 && std::isfinite(value))) return false;
    const double scaled = value * component.scale_factor;
    if (!std::isfinite(scaled)) return false;
    out = detail::stable_numeric_value(scaled);
    return true;
}

}  // namespace Tolvarine
