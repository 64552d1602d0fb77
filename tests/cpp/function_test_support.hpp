/*
 * Builds function specifications for tests in single expressions. basic makes one component,
 * subspace and nested make special ones, and function_spec gathers components under a composition;
 * the last two helpers combine these into ready-made examples. The helpers only fill in fields and
 * check nothing, so a test can also describe a specification that construction will refuse.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "test_support.hpp"
#include "tolvarine/spec.hpp"

// Small specifications for the tests of functions: components, functions and nesting in one call each.
namespace Tolvarine::function_test_support {

using Points = std::vector<std::vector<double>>;
using Kind = CoordinateTransformKind;
using Value = ValueTransformKind;
using Composition = CompositionKind;
using Id = BasicFunctionId;

inline constexpr std::uint64_t optimum_stream = 11360573247703ULL;
inline constexpr std::uint64_t center_stream = 58466598437ULL;
inline constexpr std::uint64_t component_scale_stream = 825959500318ULL;
inline constexpr std::uint64_t function_scale_stream = 28913097342701ULL;

// Only the fields named here are set and the rest keep the defaults of ComponentSpec. An empty
// parameter list is passed on as it is, not filled with the defaults of the value kind.
inline ComponentSpec basic(Id id, Kind kind = Kind::None, std::uint64_t transform_seed = 0, Value value = Value::None,
                           std::vector<double> value_parameters = {}) {
    ComponentSpec component;
    component.base_function = id;
    component.coordinate_transform.kind = kind;
    component.coordinate_transform.seed = transform_seed;
    component.value_transform.kind = value;
    component.value_transform.parameters = std::move(value_parameters);
    return component;
}

inline ComponentSpec subspace(Id id, std::vector<int> selected, std::uint64_t transform_seed = 0) {
    // Reuses basic with no value transform and then adds the indices, which are neither sorted nor
    // checked against a dimension.
    ComponentSpec component = basic(id, Kind::SubspaceRotation, transform_seed);
    component.coordinate_transform.selected_indices = std::move(selected);
    return component;
}

inline FunctionSpec function_spec(int dimension, Composition kind, std::vector<ComponentSpec> components,
                                  std::uint64_t seed = 11) {
    FunctionSpec spec;
    spec.dimension = dimension;
    spec.composition.kind = kind;
    spec.components = std::move(components);
    spec.seed = seed;
    return spec;
}

inline ComponentSpec nested(FunctionSpec spec, Kind kind = Kind::None, std::uint64_t transform_seed = 0) {
    ComponentSpec component;
    // The specification moves into a new shared object, so copies of this component refer to the
    // same nested function. base_function keeps its default.
    component.composed_function = std::make_shared<FunctionSpec>(std::move(spec));
    component.coordinate_transform.kind = kind;
    component.coordinate_transform.seed = transform_seed;
    return component;
}

inline FunctionSpec sphere_spec() {
    return function_spec(3, Composition::None, {basic(Id::Sphere)});
}

/// A specification edit that construction must refuse.
using ErrorCase = test_support::BasicErrorCase<FunctionSpec>;

inline FunctionSpec deceptive_spec(int components) {
    std::vector<ComponentSpec> list;
    for (int i = 0; i < components; ++i) {
        // Alternates the two functions and gives each rotation its own seed: three components are
        // Sphere with 30, Rastrigin with 31 and Sphere with 32.
        list.push_back(basic(i % 2 == 0 ? Id::Sphere : Id::Rastrigin, Kind::Rotation, 30 + i));
    }
    return function_spec(3, Composition::DpmSoftmax, std::move(list));
}

}  // namespace Tolvarine::function_test_support
