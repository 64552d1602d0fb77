#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "tolvarine/basic.hpp"
#include "tolvarine/compositions.hpp"
#include "tolvarine/core.hpp"
#include "tolvarine/transforms.hpp"

namespace Tolvarine {

namespace detail {
class BuiltFunction;
class ScaledFunction;
}  // namespace detail

/// Evaluates one point.
using ScalarEvaluator = std::function<double(const std::vector<double>&)>;
/// Evaluates a batch of points, one value per point in order.
using BatchEvaluator = std::function<std::vector<double>(const std::vector<std::vector<double>>&)>;

/// One component of a composed function, as handed from function construction to the builder. The child is the
/// first set of `primitive`, `composed`, `scalar_evaluator` and `batch_evaluator`.
struct ResolvedComponent {
    BatchEvaluator batch_evaluator;
    ScalarEvaluator scalar_evaluator;
    std::shared_ptr<const BasicF> primitive;
    /// A nested composed function, evaluated block by block without type-erased calls.
    std::shared_ptr<const detail::ScaledFunction> composed;
    Domain domain;
    std::vector<double> child_xopt;
    double child_fopt = 0.0;
    double scale_factor = 1.0;
    std::shared_ptr<const CoordinateTransform> transform;
    std::shared_ptr<const ValueTransform> value_transform;
};

/// Assembles resolved components and a composition into the raw evaluator of a composed function
/// (0 at the optimum, +inf where a component or the composition fails).
class FunctionBuilder {
public:
    /// Affine map from a component's source box onto the child's box, precomputed per coordinate.
    struct RuntimeDomainMap {
        std::vector<double> source_lower;
        std::vector<double> source_width;
        std::vector<double> target_lower;
        std::vector<double> target_width;
    };

    /// Value transform flattened to its class value and parameters, evaluated without validation.
    struct RuntimeValueTransform {
        std::int32_t kind = 0;
        std::array<double, 3> parameters{1.0, 1.0, 1.0};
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
    struct Scratch {
        std::vector<double> values;       // component values, one row of block entries per component
        std::vector<double> transformed;  // transformed points of one component, row-major
        std::vector<double> mapped;       // the same points in the child's box
        std::vector<double> raw;          // the child's values of one component
        std::vector<unsigned char> failed;
        std::vector<double> point;         // one point, for the composition and type-erased children
        std::vector<double> point_values;  // its component values
    };

    /// Domain [−100, 100]^dimension; throws std::invalid_argument for a non-positive dimension.
    explicit FunctionBuilder(int dimension);

    /// Sets the function's box for components added from now on; throws std::invalid_argument for an empty box.
    FunctionBuilder& domain(Domain box);
    /// Replaces the composition; throws std::invalid_argument for a null pointer.
    FunctionBuilder& composition(std::shared_ptr<const CompositionFunction> composition);
    /// Validates and appends a component; throws std::invalid_argument on the first failed check,
    /// std::logic_error for a mixed value transform. The builder is unchanged by a failed call.
    FunctionBuilder& add_component(ResolvedComponent component);

    /// Evaluator of one point; throws std::invalid_argument without components. The evaluator throws
    /// std::invalid_argument "benchmark function input dimension mismatch" for a point of the wrong length.
    ScalarEvaluator build_scalar() const;
    /// Evaluator of a batch, point by point; throws like `build_scalar`.
    BatchEvaluator build() const;
    /// The evaluator behind both callables, with its block entry; throws like `build_scalar`.
    std::shared_ptr<const detail::BuiltFunction> build_function() const;

    /// Throws std::invalid_argument "runtime domain map dimension mismatch" for boxes of different dimensions.
    static RuntimeDomainMap make_runtime_domain_map(const Domain& source, const Domain& target);
    /// Throws std::invalid_argument when the object is not of its reported class, std::logic_error for "MIXED".
    static RuntimeValueTransform make_runtime_value_transform(const ValueTransform& transform);
    /// Maps `y` into `z`; a zero-width source coordinate maps to the middle of the target interval.
    static void map_component_domain(const RuntimeDomainMap& map, const std::vector<double>& y, std::vector<double>& z);
    /// Transformed value of an excess u ≥ 0; throws std::logic_error for the mixed class.
    static double apply_runtime_value_transform(const RuntimeValueTransform& transform, double u);
    /// The child's point for a transformed point: the child's optimum exactly when the transformed point lies within
    /// 1e-12 of the transform's target, else the point mapped into the child's box.
    static void child_point(const EvaluableComponent& component, const double* transformed, double* out);
    /// Excess, value transform, scale and rounding of a raw child value; false (out untouched) on failure.
    static bool finalize_component_value(const EvaluableComponent& component, double raw, double& out);
    /// Component value at `x`, using `transformed` and `mapped` as working points; false (out untouched)
    /// on failure. Errors thrown by the child propagate.
    static bool evaluate_component(const EvaluableComponent& component, const std::vector<double>& x,
                                   std::vector<double>& transformed, std::vector<double>& mapped, double& out);

private:
    Domain domain_;
    std::shared_ptr<const CompositionFunction> composition_;
    std::vector<EvaluableComponent> components_;
};

namespace detail {

/// The built raw evaluator. Immutable; calls may overlap, each working on its own per-thread scratch.
class BuiltFunction {
public:
    BuiltFunction(int dimension, std::vector<FunctionBuilder::EvaluableComponent> components,
                  std::shared_ptr<const CompositionFunction> composition);

    int dimension() const { return dimension_; }

    /// Writes the raw value of each of `count` points, stored row-major with `dimension` doubles each from
    /// `data`, into `out[0 .. count)`; a point with a NaN coordinate gets +inf. Each point's value is the same
    /// whatever block it arrives in. Throws std::invalid_argument "benchmark function input dimension mismatch"
    /// when count > 0 and `dimension` is not the function's.
    void evaluate_block(const double* data, std::size_t count, int dimension, double* out) const;
    /// Raw value of one point; throws like `evaluate_block`.
    double evaluate(const std::vector<double>& x) const;
    /// Raw value of each point in order; throws at the first point of the wrong length.
    std::vector<double> evaluate_batch(const std::vector<std::vector<double>>& points) const;

private:
    void evaluate_chunk(const double* data, std::size_t count, double* out, FunctionBuilder::Scratch& scratch) const;
    void evaluate_component(const FunctionBuilder::EvaluableComponent& component, const double* data, std::size_t count,
                            double* values, FunctionBuilder::Scratch& scratch) const;

    int dimension_;
    std::vector<FunctionBuilder::EvaluableComponent> components_;
    std::shared_ptr<const CompositionFunction> composition_;
};

/// The function value of a raw builder value: max(raw, 0) · scale + fopt, within [-1e300, 1e300]; 1e300 where the
/// raw value, the product or the sum is not finite.
double final_function_value(double raw, double scale, double fopt) noexcept;

/// A built function followed by its final mapping (scale and optimum value): what a benchmark function evaluates,
/// and what a nested composed component calls. Immutable; calls may overlap.
class ScaledFunction {
public:
    ScaledFunction(std::shared_ptr<const BuiltFunction> raw, double scale, double fopt);

    int dimension() const { return raw_->dimension(); }
    /// Function values of a block of points laid out as for `BuiltFunction::evaluate_block`; throws like it.
    void evaluate_block(const double* data, std::size_t count, int dimension, double* out) const;
    /// Throws std::invalid_argument "benchmark function input dimension mismatch".
    double evaluate(const std::vector<double>& x) const;
    /// One value per point in order; throws at the first point of the wrong length.
    std::vector<double> evaluate_batch(const std::vector<std::vector<double>>& points) const;

private:
    std::shared_ptr<const BuiltFunction> raw_;
    double scale_;
    double fopt_;
};

}  // namespace detail

}  // namespace Tolvarine
