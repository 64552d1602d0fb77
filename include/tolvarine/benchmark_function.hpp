#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tolvarine/builder.hpp"
#include "tolvarine/core.hpp"
#include "tolvarine/function_spec.hpp"

namespace Tolvarine {

/// A function built from a specification: immutable, evaluable, and carrying its resolved specification.
class BenchmarkFunction {
public:
    /// Resolves and builds the specification (nested ones recursively, at most 64 levels deep); throws
    /// std::invalid_argument for an invalid specification and std::logic_error for an unhandled kind.
    explicit BenchmarkFunction(FunctionSpec spec);

    /// The resolved specification: every derived value filled in.
    const FunctionSpec& spec() const noexcept { return spec_; }
    const Domain& domain() const noexcept { return domain_; }
    int dimension() const { return domain_.dimension(); }
    const std::vector<double>& get_xopt() const noexcept { return spec_.assigned_xopt; }
    double get_fopt() const noexcept { return fopt_; }
    double scale_factor() const noexcept { return scale_factor_; }
    /// For example "3 basic, 2 level-1 nested".
    const std::string& component_types() const noexcept { return component_types_; }
    const std::string& label() const noexcept { return spec_.label; }

    /// One value per point, in order; throws std::invalid_argument "benchmark function input dimension
    /// mismatch" for a point of the wrong length (and returns nothing), std::bad_function_call when moved from.
    std::vector<double> operator()(const std::vector<std::vector<double>>& points) const;
    /// Throws std::invalid_argument "benchmark function input dimension mismatch", std::bad_function_call
    /// when moved from.
    double evaluate_scalar(const std::vector<double>& point) const;
    /// Value at the dimension() doubles starting at `point`: evaluate_scalar without the vector. Throws
    /// std::bad_function_call when moved from.
    double evaluate(const double* point) const;
    /// Writes the value of each of `count` points, stored row-major with dimension() doubles each from `points`,
    /// into `values[0 .. count)`; the values equal those of operator(). Safe to call from several threads at once.
    /// Throws std::bad_function_call when moved from.
    void evaluate_block(const double* points, std::size_t count, double* values) const;
    /// evaluate_block as a callable that shares what it evaluates with this function, so that it stays valid
    /// after this function is gone (work handed to other threads may outlive the call that started it). Throws
    /// std::bad_function_call when moved from.
    std::function<void(const double* points, std::size_t count, double* values)> block_evaluator() const;

    /// Writes the document of the resolved specification; throws std::runtime_error "failed to open YAML output file: "
    /// + path.
    void export_spec(const std::string& path) const;

private:
    BenchmarkFunction(FunctionSpec spec, int nesting_level);
    void construct(int nesting_level);
    const detail::ScaledFunction& evaluator() const;

    FunctionSpec spec_;
    Domain domain_;
    double scale_factor_ = 1.0;
    double fopt_ = 0.0;
    std::string component_types_;
    std::shared_ptr<const detail::ScaledFunction> evaluator_;
};

}  // namespace Tolvarine
