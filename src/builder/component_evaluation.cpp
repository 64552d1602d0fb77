#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <vector>

#include "tolvarine/builder.hpp"

namespace Tolvarine {

namespace {

void map_into_box(const FunctionBuilder::RuntimeDomainMap& map, const double* y, std::size_t size, double* z) {
    for (std::size_t i = 0; i < size; ++i) {
        const double width = map.source_width[i];
        z[i] = width == 0.0 ? map.target_width[i] * 0.5 + map.target_lower[i]
                            : ((y[i] - map.source_lower[i]) / width) * map.target_width[i] + map.target_lower[i];
    }
}

}  // namespace

void FunctionBuilder::map_component_domain(const RuntimeDomainMap& map, const std::vector<double>& y,
                                           std::vector<double>& z) {
    z.resize(y.size());
    map_into_box(map, y.data(), y.size(), z.data());
}

void FunctionBuilder::child_point(const EvaluableComponent& component, const double* transformed, double* out) {
    const std::vector<double>& target = component.target_xopt;
    // Same sum as detail::squared_distance, on the raw row.
    double distance = 0.0;
    for (std::size_t i = 0; i < target.size(); ++i) {
        const double difference = transformed[i] - target[i];
        distance += difference * difference;
    }
    // At the optimum the child gets its own optimum point exactly, free of mapping round-off.
    if (distance <= 1e-24) {
        std::copy(component.child_xopt.begin(), component.child_xopt.end(), out);
    } else {
        map_into_box(component.domain_map, transformed, target.size(), out);
    }
}

double FunctionBuilder::apply_runtime_value_transform(const RuntimeValueTransform& transform, double u) {
    const double p1 = transform.param1;
    const double p2 = transform.param2;
    const double p3 = transform.param3;
    double f = u;
    switch (static_cast<ValueTransformClass>(transform.kind)) {
        case ValueTransformClass::None:
            break;
        case ValueTransformClass::CosineZero:
            f = detail::cosine_zero_value(u, p1);
            break;
        case ValueTransformClass::Oscillatory:
            f = detail::oscillatory_value(u, p1, p2);
            break;
        case ValueTransformClass::Power:
            f = detail::power_value(u, p1, p2);
            break;
        case ValueTransformClass::Huber:
            f = detail::huber_value(u, p1);
            break;
        case ValueTransformClass::Log:
            f = detail::log_value(u, p1);
            break;
        case ValueTransformClass::SoftplusThreshold:
            f = detail::softplus_threshold_value(u, p1, p2);
            break;
        case ValueTransformClass::DeadZone:
            f = detail::dead_zone_value(u, p1, p2);
            break;
        case ValueTransformClass::Saturating:
            f = detail::saturating_value(u, p1, p2);
            break;
        case ValueTransformClass::PiecewisePower:
            f = detail::piecewise_power_value(u, p1, p2, p3);
            break;
        case ValueTransformClass::NoisySmooth:
            // Unlike the checked transform, the first sine meets epsilon before the second sine.
            f = (std::sin((p2 * 0.371) * u + 1.2345) * (std::sin(p2 * u) * p1) + 1.0) * u;
            break;
        case ValueTransformClass::Mixed:
            throw std::logic_error("mixed value transform is not a concrete runtime transform");
    }
    return detail::guard_transformed_value(f);
}

bool FunctionBuilder::finalize_component_value(const EvaluableComponent& component, double raw, double& out) {
    if (!std::isfinite(raw)) return false;
    double excess = raw - component.child_fopt;
    if (excess >= -1e-12 && excess < 0.0) excess = 0.0;
    if (excess < 0.0) return false;
    const double value = apply_runtime_value_transform(component.value_transform, excess);
    if (!(value >= 0.0 && std::isfinite(value))) return false;
    const double scaled = value * component.scale_factor;
    if (!std::isfinite(scaled)) return false;
    out = detail::stable_numeric_value(scaled);
    return true;
}

bool FunctionBuilder::evaluate_component(const EvaluableComponent& component, const std::vector<double>& x,
                                         std::vector<double>& transformed, std::vector<double>& mapped, double& out) {
    component.transform->apply(x, transformed);
    mapped.resize(transformed.size());
    child_point(component, transformed.data(), mapped.data());
    double raw = 0.0;
    if (component.primitive) {
        raw = component.primitive->evaluate(mapped.data());
    } else if (component.composed) {
        raw = component.composed->evaluate(mapped);
    } else if (component.scalar_evaluator) {
        raw = component.scalar_evaluator(mapped);
    } else {
        const std::vector<double> values = component.batch_evaluator(std::vector<std::vector<double>>{mapped});
        if (values.size() != 1) return false;
        raw = values.front();
    }
    return finalize_component_value(component, raw, out);
}

}  // namespace Tolvarine
