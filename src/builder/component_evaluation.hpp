#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "tolvarine/builder.hpp"
#include "transforms/value_kinds.hpp"

// A component as the built evaluator holds it: everything independent of the point computed once.
namespace Tolvarine::detail {

/// Affine map from a component's source box onto the child's box, precomputed per coordinate.
struct RuntimeDomainMap {
    std::vector<double> source_lower;
    std::vector<double> source_width;
    std::vector<double> target_lower;
    std::vector<double> target_width;
};

/// Value transform flattened to its class value, parameters and formula (taken from its row when built), evaluated
/// without validation.
struct RuntimeValueTransform {
    std::int32_t kind = 0;
    std::array<double, max_value_transform_parameters> parameters = [] {
        std::array<double, max_value_transform_parameters> ones{};
        ones.fill(1.0);
        return ones;
    }();
    ValueFormula formula = unchanged_value;
};

/// A component ready for evaluation; everything independent of the point is computed once.
struct EvaluableComponent {
    BatchEvaluator batch_evaluator;
    ScalarEvaluator scalar_evaluator;
    std::shared_ptr<const BasicF> primitive;
    std::shared_ptr<const detail::ScaledFunction> composed;
    std::shared_ptr<const CoordinateTransform> transform;
    RuntimeValueTransform value_transform;
    RuntimeDomainMap domain_map;
    std::vector<double> target_xopt;
    std::vector<double> child_xopt;
    double child_fopt = 0.0;
    double scale_factor = 1.0;
};

/// Working vectors of one evaluation call, sized for a block of points and grown on first use.
struct EvaluationScratch {
    std::vector<double> values;       // component values, one row of block entries per component
    std::vector<double> transformed;  // transformed points of one component, row-major
    std::vector<double> mapped;       // the same points in the child's box
    std::vector<double> raw;          // the child's values of one component
    std::vector<unsigned char> failed;
    std::vector<double> point;         // one point, for the composition and type-erased children
    std::vector<double> point_values;  // its component values

    /// The scratch of a composed child evaluated inside this call, made on first use: nested levels reach theirs
    /// without a thread-local lookup, which in the extension module is a call.
    EvaluationScratch& nested() {
        if (!nested_) nested_ = std::make_unique<EvaluationScratch>();
        return *nested_;
    }

private:
    std::unique_ptr<EvaluationScratch> nested_;
};

/// The raw value of a point that fails: NaN coordinates, a failed component or composition.
inline constexpr double failed_value = std::numeric_limits<double>::infinity();

/// Which form of a component to build. Its automatic scale has always been sampled through the checked value
/// transform and the plain box map, and stored scales depend on both: there NoisySmooth multiplies in its checked
/// order, and a zero-width source coordinate maps to (a + b) / 2 rather than to a + (b - a) / 2.
enum class ComponentForm { Evaluation, ScaleSampling };

/// Checks a component for a function of box `function_domain` and returns the box its transformed points come
/// from; throws std::invalid_argument on the first failed check, std::logic_error for a mixed value transform.
Domain checked_source_box(const ResolvedComponent& component, const Domain& function_domain);
/// The evaluable form of a component that checked_source_box accepted with `source`.
EvaluableComponent make_evaluable_component(ResolvedComponent component, const Domain& source,
                                            ComponentForm form = ComponentForm::Evaluation);
/// The per-block step of evaluation: the values of one component at `count` points of `width` coordinates each,
/// stored row-major from `data`, into `values`. Points already marked in `scratch.failed` (one entry per point) are
/// skipped where that saves work; points whose component fails are marked there.
void evaluate_component_block(const EvaluableComponent& component, const double* data, std::size_t count,
                              std::size_t width, double* values, EvaluationScratch& scratch);

/// Throws std::invalid_argument "runtime domain map dimension mismatch" for boxes of different dimensions.
RuntimeDomainMap make_runtime_domain_map(const Domain& source, const Domain& target,
                                         ComponentForm form = ComponentForm::Evaluation);
/// Throws std::invalid_argument when the object is not of its reported class, std::logic_error for "MIXED".
RuntimeValueTransform make_runtime_value_transform(const ValueTransform& transform);
/// Maps `y` into `z`; a zero-width source coordinate maps to the middle of the target interval.
void map_component_domain(const RuntimeDomainMap& map, const std::vector<double>& y, std::vector<double>& z);
/// Transformed value of an excess u ≥ 0: the formula, guarded.
double apply_runtime_value_transform(const RuntimeValueTransform& transform, double u);
/// The child's point for a transformed point: the child's optimum exactly when the transformed point lies within
/// 1e-12 of the transform's target, else the point mapped into the child's box.
void child_point(const EvaluableComponent& component, const double* transformed, double* out);
/// Excess, value transform, scale and rounding of a raw child value; false (out untouched) on failure.
bool finalize_component_value(const EvaluableComponent& component, double raw, double& out);

}  // namespace Tolvarine::detail
