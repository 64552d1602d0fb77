#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "builder/component_evaluation.hpp"
#include "tolvarine/builder.hpp"
#include "tolvarine/compositions.hpp"

// The evaluator a builder builds, and the scaled form a benchmark function and a nested component call.
namespace Tolvarine {

namespace detail {

/// The built raw evaluator. Immutable; calls may overlap, each working on its own per-thread scratch.
class BuiltFunction {
public:
    BuiltFunction(int dimension, std::vector<EvaluableComponent> components,
                  std::shared_ptr<const CompositionFunction> composition);

    int dimension() const { return dimension_; }

    /// Writes the raw value of each of `count` points, stored row-major with `dimension` doubles each from
    /// `data`, into `out[0 .. count)`; a point with a NaN coordinate gets +inf. Each point's value is the same
    /// whatever block it arrives in. Throws std::invalid_argument "benchmark function input dimension mismatch"
    /// when count > 0 and `dimension` is not the function's.
    void evaluate_block(const double* data, std::size_t count, int dimension, double* out) const;
    /// evaluate_block for points of the function's dimension, working in `scratch`, which no other call of this
    /// thread uses meanwhile.
    void evaluate_block(const double* data, std::size_t count, double* out, EvaluationScratch& scratch) const;
    /// Raw value of one point; throws like `evaluate_block`.
    double evaluate(const std::vector<double>& x) const;
    /// Raw value of each point in order; throws at the first point of the wrong length.
    std::vector<double> evaluate_batch(const std::vector<std::vector<double>>& points) const;

private:
    void evaluate_chunk(const double* data, std::size_t count, double* out, EvaluationScratch& scratch) const;

    int dimension_;
    std::vector<EvaluableComponent> components_;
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
    /// The same for points of the function's dimension, working in `scratch` (see BuiltFunction).
    void evaluate_block(const double* data, std::size_t count, double* out, EvaluationScratch& scratch) const;
    /// Throws std::invalid_argument "benchmark function input dimension mismatch".
    double evaluate(const std::vector<double>& x) const;
    /// The value at the `dimension` doubles starting at `x`; throws like evaluate.
    double evaluate(const double* x, int dimension) const;
    /// One value per point in order; throws at the first point of the wrong length.
    std::vector<double> evaluate_batch(const std::vector<std::vector<double>>& points) const;

private:
    void scale_values(double* values, std::size_t count) const;

    std::shared_ptr<const BuiltFunction> raw_;
    double scale_;
    double fopt_;
};

}  // namespace detail

}  // namespace Tolvarine
