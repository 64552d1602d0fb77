#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tolvarine/basic.hpp"
#include "tolvarine/builder.hpp"
#include "tolvarine/compositions.hpp"
#include "tolvarine/core.hpp"
#include "tolvarine/transforms.hpp"

namespace YAML {
class Node;
}

namespace Tolvarine {

// Specification model, kind names and aliases.

/// Coordinate transform named in a specification; numbered independently of CoordinateTransformClass.
enum class CoordinateTransformKind : std::int32_t { None = 0, Rotation = 1, Affine = 2, SubspaceRotation = 3 };

/// Value transform named in a specification; numbered independently of ValueTransformClass.
enum class ValueTransformKind : std::int32_t {
    None = 0,
    Power = 1,
    Oscillatory = 2,
    CosineZero = 3,
    Huber = 4,
    Log = 5,
    SoftplusThreshold = 6,
    DeadZone = 7,
    Saturating = 8,
    PiecewisePower = 9,
    NoisySmooth = 10,
};

/// Composition named in a specification; the composition built reports the same number as its class.
enum class CompositionKind : std::int32_t {
    None = 0,
    CpmWeightedSum = 1,
    CpmPowerMean = 2,
    CpmLevelWell = 3,
    CpmMax = 4,
    CpmSmoothMax = 5,
    CpmConstraintPenalty = 6,
    CpmLexicographic = 7,
    CpmProduct = 8,
    CpmMaxPlusMean = 9,
    CpmCvar = 10,
    DpmSoftmax = 11,
    DpmBgSoftmax = 12,
};

/// How the components of a composition relate: none, one common optimum point, or distinct centres.
enum class CompositionMode : std::int32_t { None = 0, CommonPoint = 1, Deceptive = 2 };

/// The box of a function; dimension 0 and empty bounds mean the function's dimension and [-100, 100].
struct DomainSpec {
    int dimension = 0;
    std::vector<double> lower_bound;
    std::vector<double> upper_bound;

    friend bool operator==(const DomainSpec&, const DomainSpec&) = default;
};

/// The transform from the function's space into a component's space; zero or empty fields are derived.
struct CoordinateTransformSpec {
    CoordinateTransformKind kind = CoordinateTransformKind::None;
    int input_dimension = 0;
    int output_dimension = 0;
    std::vector<double> assigned_xopt;
    std::vector<int> selected_indices;
    std::vector<double> parameters;  // carried through unchanged; no kind reads it
    std::vector<std::vector<double>> matrix;
    std::uint64_t seed = 0;

    friend bool operator==(const CoordinateTransformSpec&, const CoordinateTransformSpec&) = default;
};

/// The reshaping of a component's excess value, with positional parameters.
struct ValueTransformSpec {
    ValueTransformKind kind = ValueTransformKind::None;
    std::vector<double> parameters;

    friend bool operator==(const ValueTransformSpec&, const ValueTransformSpec&) = default;
};

/// How component values combine; biases and centres belong to the deceptive kinds only.
struct CompositionSpec {
    CompositionKind kind = CompositionKind::None;
    std::vector<double> parameters;
    std::vector<double> biases;
    std::vector<std::vector<double>> centers;

    friend bool operator==(const CompositionSpec&, const CompositionSpec&) = default;
};

struct FunctionSpec;

/// One component: a basic function or a nested specification (exactly one), seen through two transforms.
struct ComponentSpec {
    std::optional<BasicFunctionId> base_function;
    std::shared_ptr<FunctionSpec> composed_function;  // shared by copies, never modified by the library
    CoordinateTransformSpec coordinate_transform;
    ValueTransformSpec value_transform;
    std::optional<double> scale_factor;
    std::uint64_t seed = 0;  // 0: coordinate_transform.seed is used instead

    /// Nested specifications compare by value, not by pointer.
    friend bool operator==(const ComponentSpec& a, const ComponentSpec& b);
};

/// The declarative description of one benchmark function, as written or resolved.
struct FunctionSpec {
    int dimension = 0;
    DomainSpec domain;
    std::vector<ComponentSpec> components;
    CompositionSpec composition;
    std::vector<double> assigned_xopt;
    double assigned_fopt = 0.0;
    std::optional<double> scale_factor;
    std::uint64_t seed = 0;
    std::string label;
    std::vector<std::string> metadata;

    FunctionSpec() = default;
    FunctionSpec(const FunctionSpec&) = default;
    FunctionSpec(FunctionSpec&&) noexcept = default;
    FunctionSpec& operator=(const FunctionSpec&) = default;
    FunctionSpec& operator=(FunctionSpec&&) noexcept = default;
    /// Releases nested specifications one level at a time, so that no chain, however long, exhausts the stack.
    ~FunctionSpec();

    friend bool operator==(const FunctionSpec&, const FunctionSpec&) = default;
};

namespace detail {

/// A copy that shares nothing with `spec`: nested specifications are copied too, so changing the copy at any
/// depth leaves the original as it was.
FunctionSpec deep_copy(const FunctionSpec& spec);

/// Defaults of the positional parameters of a kind, in order; throws std::logic_error for an unhandled kind.
std::span<const double> default_parameters(ValueTransformKind kind);
/// Defaults of the positional parameters of a kind, in order; throws std::logic_error for an unhandled kind.
std::span<const double> default_parameters(CompositionKind kind);
/// Given leading entries kept, missing ones defaulted, surplus dropped; throws std::logic_error for an unhandled kind.
std::vector<double> canonical_parameters(ValueTransformKind kind, const std::vector<double>& given);
/// Given leading entries kept, missing ones defaulted, surplus dropped; throws std::logic_error for an unhandled kind.
std::vector<double> canonical_parameters(CompositionKind kind, const std::vector<double>& given);

/// The kind whose alias matches the normalised text; throws std::invalid_argument "unknown ... kind: " + text.
CoordinateTransformKind parse_coordinate_transform_kind(const std::string& text);
/// The kind whose alias matches the normalised text; throws std::invalid_argument "unknown ... kind: " + text.
ValueTransformKind parse_value_transform_kind(const std::string& text);
/// The kind whose alias matches the normalised text; throws std::invalid_argument "unknown ... kind: " + text.
CompositionKind parse_composition_kind(const std::string& text);

/// The canonical name written to files; throws std::logic_error for a value outside the enumeration.
std::string to_spec_name(CoordinateTransformKind kind);
/// The canonical name written to files; throws std::logic_error for a value outside the enumeration.
std::string to_spec_name(ValueTransformKind kind);
/// The canonical name written to files; throws std::logic_error for a value outside the enumeration.
std::string to_spec_name(CompositionKind kind);

/// The canonical name of the parsed kind; throws the parse error.
std::string canonical_coordinate_transform_kind(const std::string& text);
/// The canonical name of the parsed kind; throws the parse error.
std::string canonical_value_transform_kind(const std::string& text);
/// The canonical name of the parsed kind; throws the parse error.
std::string canonical_composition_kind(const std::string& text);

/// The mode of a composition kind; throws std::logic_error "unhandled composition kind" outside the enumeration.
CompositionMode composition_mode(CompositionKind kind);

}  // namespace detail

// Benchmark function, resolution and construction.

/// Structure of a built function: the composition class, the classes shared by all components (or the
/// mixed value) and the basic functions of all components, depth first in component order.
struct FunctionClass {
    CompositionClass composition_class{};
    ValueTransformClass value_transform_class{};
    CoordinateTransformClass coordinate_transform_class{};
    std::vector<BasicFunctionId> base_ids;
};

/// "C=<composition>;P=<value transform>;T=<coordinate transform>;G=<base ids joined by +>".
std::string class_label(const FunctionClass& function_class);

namespace detail {

/// The names of the ids joined by "+"; throws std::invalid_argument for an unknown id.
std::string join_base_ids(const std::vector<BasicFunctionId>& ids);

}  // namespace detail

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
    /// Writes the value of each of `count` points, stored row-major with dimension() doubles each from `points`,
    /// into `values[0 .. count)`; the values equal those of operator(). Safe to call from several threads at once.
    /// Throws std::bad_function_call when moved from.
    void evaluate_block(const double* points, std::size_t count, double* values) const;

    /// The document of the resolved specification; throws std::invalid_argument, std::logic_error.
    YAML::Node export_spec() const;
    /// Writes that document; throws std::runtime_error "failed to open YAML output file: " + path.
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

// Function specification files.

/// Reads a function specification file as written (not resolved); throws std::invalid_argument, library errors
/// prefixed "failed to load function spec: ".
FunctionSpec load_function_spec(const std::string& path);
/// Builds the function of a specification file; throws the errors of load_function_spec and of construction.
BenchmarkFunction make_benchmark_function(const std::string& path);

}  // namespace Tolvarine
