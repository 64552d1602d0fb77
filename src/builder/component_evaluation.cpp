/*
 * Turns a block of points into one component's values. evaluate_component_block transforms each
 * point and maps it into the child's box, evaluates the child through whichever form is present,
 * then reduces each raw result to an excess, a transformed value and a scaled value. Failure is
 * recorded per point in scratch.failed, which the caller must have sized and filled beforehand, so
 * one failing point does not spoil its block.
 */
#include "builder/component_evaluation.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "builder/built_function.hpp"
#include "builder/component_pipeline.hpp"
#include "core/kernels.hpp"
#include "transforms/value_formulas.hpp"

namespace Tolvarine {

namespace {

void map_into_box(const detail::RuntimeDomainMap& map, const double* y, std::size_t size, double* z) {
    detail::box_map(y, size, map.source_lower.data(), map.source_width.data(), map.target_lower.data(),
                    map.target_width.data(), z);
}

}  // namespace

void detail::map_component_domain(const detail::RuntimeDomainMap& map, const std::vector<double>& y,
                                  std::vector<double>& z) {
    z.resize(y.size());
    map_into_box(map, y.data(), y.size(), z.data());
}

void detail::child_point(const detail::EvaluableComponent& component, const double* transformed, double* out) {
    // Near the target the stored optimum is copied bit for bit, because mapping through the box
    // could round to a neighbouring point and miss the child's optimum.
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
    // Written as a negated test so that NaN, for which the comparison is false, is rejected too.
    if (!(value >= 0.0 && std::isfinite(value))) return false;
    const double scaled = value * component.scale_factor;
    // Two finite factors can still overflow, as 1e200 · 1e200 does.
    if (!std::isfinite(scaled)) return false;
    out = detail::stable_numeric_value(scaled);
    return true;
}

void detail::evaluate_component_block(const detail::EvaluableComponent& component, const double* data,
                                      std::size_t count, std::size_t width, double* values,
                                      detail::EvaluationScratch& scratch) {
    const auto child_width = component.target_xopt.size();
    // Holds one transformed point at a time, while mapped and raw hold the whole block for the
    // child.
    scratch.transformed.resize(child_width);
    scratch.mapped.resize(count * child_width);
    scratch.raw.resize(count);
    double* mapped = scratch.mapped.data();
    for (std::size_t p = 0; p < count; ++p) {
        component.transform->apply_to(data + p * width, scratch.transformed.data());
        detail::child_point(component, scratch.transformed.data(), mapped + p * child_width);
    }
    double* raw = scratch.raw.data();
    unsigned char* failed = scratch.failed.data();
    if (component.primitive) {
        // The whole block goes in, failed points included, which keeps the points contiguous.
        component.primitive->evaluate_block(mapped, count, raw);
    } else if (component.composed) {
        // The child works in its own nested scratch, so the mapped and raw pointers into this one
        // stay valid.
        component.composed->evaluate_block(mapped, count, raw, scratch.nested());
    } else {
        // Type-erased children are called only for points that have not failed yet, one point at a time.
        for (std::size_t p = 0; p < count; ++p) {
            if (failed[p]) continue;
            const std::vector<double> point(mapped + p * child_width, mapped + (p + 1) * child_width);
            if (component.scalar_evaluator) {
                raw[p] = component.scalar_evaluator(point);
            } else {
                const std::vector<double> batch = component.batch_evaluator(std::vector<std::vector<double>>{point});
                // A batch evaluator must return exactly one value for the single point; another
                // count yields infinity.
                raw[p] = batch.size() == 1 ? batch.front() : failed_value;
            }
        }
    }
    for (std::size_t p = 0; p < count; ++p) {
        // raw[p] may be stale for a point skipped above, so the failed test comes first; values[p]
        // is then left unwritten.
        if (!failed[p] && !detail::finalize_component_value(component, raw[p], values[p])) failed[p] = 1;
    }
}

}  // namespace Tolvarine
