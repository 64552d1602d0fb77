#pragma once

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

private:
    /// A checked component with the box its points come from.
    struct AddedComponent {
        ResolvedComponent component;
        Domain source;
    };

    Domain domain_;
    std::shared_ptr<const CompositionFunction> composition_;
    std::vector<AddedComponent> components_;
};

}  // namespace Tolvarine
