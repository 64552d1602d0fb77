/*
 * Collects a box, components and an optional composition, then turns them into one shared function
 * wrapped in an evaluator closure. Each component is checked against the box as it is added and
 * stored with the source box computed then; building only converts it to its runtime form. So
 * domain() has to be called before add_component, because components already added keep what was
 * derived from the earlier box. Building reads the builder without changing it, so the same
 * builder can be extended and built again. The free conversion functions at the end also serve the
 * sampling of scales, chosen by the form argument.
 */
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "builder/built_function.hpp"
#include "builder/component_pipeline.hpp"
#include "tolvarine/builder.hpp"
#include "transforms/value_kinds.hpp"

namespace Tolvarine {

namespace {

// The cast finds the selected indices of a subspace rotation; for other transforms the null
// pointer makes component_source_box decide by dimension alone.
Domain source_box(const CoordinateTransform& transform, const Domain& function_domain) {
    const auto* subspace = dynamic_cast<const SubspaceRotationTransform*>(&transform);
    return detail::component_source_box(function_domain, subspace != nullptr ? &subspace->selected_indices() : nullptr,
                                        transform.output_dimension());
}

}  // namespace

// Starts with the default bounds on each coordinate, which stay in force until domain() replaces
// them.
FunctionBuilder::FunctionBuilder(int dimension)
    : domain_(dimension, detail::default_lower_bound, detail::default_upper_bound) {
    detail::require(dimension > 0, "function dimension must be positive");
}

// Replaces the whole box, so the function may take another dimension than the constructor gave.
FunctionBuilder& FunctionBuilder::domain(Domain box) {
    detail::require(box.dimension() > 0, "domain must have positive dimension");
    domain_ = std::move(box);
    return *this;
}

FunctionBuilder& FunctionBuilder::composition(std::shared_ptr<const CompositionFunction> composition) {
    // Null is refused because build_function reads an empty composition_ as a request for the
    // default.
    detail::require(composition != nullptr, "composition is null");
    composition_ = std::move(composition);
    return *this;
}

FunctionBuilder& FunctionBuilder::add_component(ResolvedComponent component) {
    // The check comes before push_back, so a component that fails it throws and leaves the list as
    // it was. It also has to read the component before the next line moves it away.
    Domain source = detail::checked_source_box(component, domain_);
    components_.push_back({std::move(component), std::move(source)});
    return *this;
}

std::shared_ptr<const detail::BuiltFunction> FunctionBuilder::build_function() const {
    detail::require(!components_.empty(), "cannot build function without components");
    // A local copy lets this const method fill in a default without storing it. The default
    // therefore follows the component count of each build: one component gives NoneComposition,
    // and after a second is added the next build gives a sum of two.
    std::shared_ptr<const CompositionFunction> composition = composition_;
    if (!composition) {
        if (components_.size() == 1) {
            composition = std::make_shared<const NoneComposition>();
        } else {
            // Unit weights, so components worth 2 and 3 give 5.
            composition = make_weighted_sum(static_cast<int>(components_.size()));
        }
    }
    std::vector<detail::EvaluableComponent> evaluable;
    evaluable.reserve(components_.size());
    for (const AddedComponent& added : components_) {
        // The component is passed by value, so the moves inside make_evaluable_component empty a
        // copy and the stored one stays usable for another build.
        evaluable.push_back(detail::make_evaluable_component(added.component, added.source));
    }
    return std::make_shared<const detail::BuiltFunction>(domain_.dimension(), std::move(evaluable),
                                                         std::move(composition));
}

ScalarEvaluator FunctionBuilder::build_scalar() const {
    // The function is built here, once, and captured by shared pointer. Configuration errors thus
    // surface in this call rather than at the first evaluation, copies of the evaluator share one
    // function, and later changes to the builder do not reach it.
    return [function = build_function()](const std::vector<double>& x) { return function->evaluate(x); };
}

BatchEvaluator FunctionBuilder::build() const {
    return [function = build_function()](const std::vector<std::vector<double>>& points) {
        return function->evaluate_batch(points);
    };
}

// Validates a component and returns the box its transformed points come from. The pointers are
// tested first because the later checks dereference them.
Domain detail::checked_source_box(const ResolvedComponent& component, const Domain& function_domain) {
    require(component.primitive || component.composed || component.scalar_evaluator || component.batch_evaluator,
            "component needs a primitive, scalar evaluator, or batch evaluator");
    require(component.transform != nullptr, "coordinate transform is null");
    require(component.value_transform != nullptr, "value transform is null");
    // component_excess subtracts child_fopt from each raw value, so an infinite or NaN one would
    // spoil every excess. An infinite scale_factor would pass the positive test alone, hence its
    // own finiteness test.
    require(std::isfinite(component.child_fopt), "component child_fopt must be finite");
    require(std::isfinite(component.scale_factor), "component scale_factor must be finite");
    require(component.scale_factor > 0.0, "component scale_factor must be positive");
    const CoordinateTransform& transform = *component.transform;
    require(transform.input_dimension() == function_domain.dimension(), "component transform input dimension mismatch");
    const int output_dimension = transform.output_dimension();
    require(output_dimension > 0, "component dimension must be positive");

    Domain source = source_box(transform, function_domain);
    // Holds already when the function's box is taken whole; it matters for a subspace rotation
    // whose number of indices differs from its output dimension.
    require(output_dimension == source.dimension(), "component transform domain dimension mismatch");
    require(output_dimension == component.domain.dimension(), "component transform output dimension mismatch");
    require_dimension(component.child_xopt, component.domain.dimension(), "component child_xopt");
    // The primitive reads as many coordinates as its own dimension from a point of the component's dimension.
    require(!component.primitive || component.primitive->dimension == output_dimension,
            "component primitive dimension mismatch");
    // The value transform must have a runtime form (a mixed one has none).
    (void)make_runtime_value_transform(*component.value_transform);
    return source;
}

// Takes the component by value so that its evaluators and lists can be moved into the result.
// Expects a component that checked_source_box has accepted, since both transforms are dereferenced
// without a test.
detail::EvaluableComponent detail::make_evaluable_component(ResolvedComponent component, const Domain& source,
                                                            ComponentForm form) {
    EvaluableComponent evaluable;
    evaluable.value_transform = make_runtime_value_transform(*component.value_transform);
    if (form == ComponentForm::ScaleSampling) {
        // Scale sampling swaps in the kind's checked formula where its row has one; the parameters
        // stay the same, and kinds without one keep the ordinary formula.
        const ValueTransformKindRow* row = class_row(component.value_transform->transform_class());
        if (row != nullptr && row->checked_formula != nullptr) evaluable.value_transform.formula = row->checked_formula;
    }
    evaluable.domain_map = make_runtime_domain_map(source, component.domain, form);
    evaluable.batch_evaluator = std::move(component.batch_evaluator);
    evaluable.scalar_evaluator = std::move(component.scalar_evaluator);
    evaluable.primitive = std::move(component.primitive);
    evaluable.composed = std::move(component.composed);
    // Has to be read before the next line moves the transform out, which leaves
    // component.transform null.
    evaluable.target_xopt = component.transform->target_xopt();
    evaluable.transform = std::move(component.transform);
    evaluable.child_xopt = std::move(component.child_xopt);
    evaluable.child_fopt = component.child_fopt;
    evaluable.scale_factor = component.scale_factor;
    return evaluable;
}

// Keeps lower bounds and widths so that mapping is a shift and a rescale. From [-100, 100] to [-5,
// 5] the widths are 200 and 10, and 50 becomes 150 / 200 · 10 - 5 = 2.5.
detail::RuntimeDomainMap detail::make_runtime_domain_map(const Domain& source, const Domain& target,
                                                         ComponentForm form) {
    detail::require(source.dimension() == target.dimension(), "runtime domain map dimension mismatch");
    detail::RuntimeDomainMap map;
    map.source_lower = source.lower;
    map.target_lower = target.lower;
    for (std::size_t i = 0; i < source.lower.size(); ++i) {
        map.source_width.push_back(source.upper[i] - source.lower[i]);
        map.target_width.push_back(target.upper[i] - target.lower[i]);
        // A zero-width coordinate maps to target_width · 0.5 + target_lower: (a + b) / 2 exactly when sampling.
        if (form == ComponentForm::ScaleSampling && map.source_width[i] == 0.0) {
            // A target of [2, 6] stores 4 with width 0, so half the width adds nothing and the
            // midpoint comes out as computed here.
            map.target_lower[i] = (target.lower[i] + target.upper[i]) * 0.5;
            map.target_width[i] = 0.0;
        }
    }
    return map;
}

detail::RuntimeValueTransform detail::make_runtime_value_transform(const ValueTransform& transform) {
    const ValueTransformClass value_class = transform.transform_class();
    // A mixed transform has no single formula to store, so it is refused before the row lookup.
    if (value_class == ValueTransformClass::Mixed) {
        throw std::logic_error("mixed value transform is not a concrete runtime transform");
    }
    detail::RuntimeValueTransform runtime;
    runtime.kind = static_cast<std::int32_t>(value_class);
    const detail::ValueTransformKindRow* row = detail::class_row(value_class);
    // A class without a row keeps its number in kind, while formula and parameters stay as
    // RuntimeValueTransform starts them.
    if (row == nullptr) {
        return runtime;
    }
    // A transform that reports a class without that class's parameters is not of the class.
    const std::vector<double> parameters = transform.parameters();
    // The test also fixes how many entries the copy below writes: as many as the row has defaults.
    if (parameters.size() != row->defaults.size()) {
        detail::throw_invalid_argument(std::string(row->name) + " value transform type mismatch");
    }
    std::copy(parameters.begin(), parameters.end(), runtime.parameters.begin());
    runtime.formula = row->formula;
    return runtime;
}

}  // namespace Tolvarine
