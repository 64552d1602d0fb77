/*
 * Completes a function specification in place and refuses inconsistent ones. The box and scalar
 * values are settled first, then the optimum point, then the centres of a deceptive composition,
 * because each component's transform takes its target from one of these points. Components may in
 * turn move later centres, so the centres are checked against the box only afterwards, and the
 * composition's parameters come last. Nested specifications are not resolved here; only their
 * optimum value and dimension are checked against the component holding them.
 */
#include "spec/resolution.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "builder/component_pipeline.hpp"
#include "compositions/composition_kinds.hpp"
#include "spec/spec_detail.hpp"

namespace Tolvarine::detail {

namespace {

// Drawn coordinates keep out of the outer tenth of their range at either end.
constexpr double draw_shrink = 0.8;

bool index_within(int index, std::size_t size) {
    return index >= 0 && static_cast<std::size_t>(index) < size;
}

// A domain dimension of 0 counts as not stated. With no bounds the default box is used; giving one
// bound obliges the other, since both must then have the function's dimension.
Domain resolve_domain(const FunctionSpec& spec) {
    // Both limits come before the Domain is constructed, so it is never sized from a refused
    // dimension.
    require(spec.dimension > 0, "function dimension must be positive");
    require(spec.dimension <= max_function_dimension,
            "function dimension must not exceed " + std::to_string(max_function_dimension));
    require(spec.domain.dimension == 0 || spec.domain.dimension == spec.dimension,
            "domain dimension must match function dimension");
    Domain domain(spec.dimension, detail::default_lower_bound, detail::default_upper_bound);
    const DomainSpec& bounds = spec.domain;
    if (!bounds.lower_bound.empty() || !bounds.upper_bound.empty()) {
        require_dimension(bounds.lower_bound, spec.dimension, "lower bound");
        require_dimension(bounds.upper_bound, spec.dimension, "upper bound");
        domain.lower = bounds.lower_bound;
        domain.upper = bounds.upper_bound;
    }
    const int dimension = domain.dimension();
    for (int i = 0; i < dimension; ++i) {
        // Finiteness goes first, because an infinite upper bound would pass the order check below.
        // Equal bounds are accepted and leave that coordinate a single value.
        require(std::isfinite(domain.lower[i]), "domain lower bounds must be finite");
        require(std::isfinite(domain.upper[i]), "domain upper bounds must be finite");
        require(domain.upper[i] >= domain.lower[i], "domain lower bound must not exceed upper bound");
    }
    return domain;
}

void check_optimum_value_and_scales(const FunctionSpec& spec) {
    require(std::isfinite(spec.assigned_fopt), "assigned_fopt must be finite");
    // Function values are clamped into this range, so an optimum value beyond it could never be reached.
    require(std::fabs(spec.assigned_fopt) <= 1e300, "assigned_fopt must be within [-1e300, 1e300]");
    // An absent scale factor stays absent; nothing is filled in for it here.
    if (spec.scale_factor) {
        require(std::isfinite(*spec.scale_factor), "scale_factor must be finite");
        require(*spec.scale_factor > 0.0, "scale_factor must be positive");
    }
    for (const ComponentSpec& component : spec.components) {
        if (component.scale_factor) {
            require(std::isfinite(*component.scale_factor), "component scale_factor must be finite");
            require(*component.scale_factor > 0.0, "component scale_factor must be positive");
        }
    }
}

// The first centre is the global optimum; the others are spread over the shrunk box.
void resolve_centers(FunctionSpec& spec, const Domain& domain) {
    std::vector<std::vector<double>>& centers = spec.composition.centers;
    const std::size_t count = spec.components.size();
    // Given centres are all or nothing, one per component; a partial list is refused, not
    // completed.
    require(centers.empty() || centers.size() == count, "DPM composition center/component size mismatch");
    if (centers.empty()) {
        centers.push_back(spec.assigned_xopt);
        if (count > 1) {
            // With 4 components the optimum takes the first centre and 3 more are drawn; a single
            // component needs no draw.
            std::vector<std::vector<double>> others = prefix_stable_latin_hypercube_centers(
                spec.seed, center_stream, domain, static_cast<std::int32_t>(count - 1), draw_shrink);
            centers.insert(centers.end(), std::make_move_iterator(others.begin()),
                           std::make_move_iterator(others.end()));
        }
    }
    // Components later read and write the centres by coordinate, so their lengths must be settled
    // here.
    for (const std::vector<double>& center : centers) {
        require(center.size() == static_cast<std::size_t>(spec.dimension), "DPM composition center dimension mismatch");
    }
    // The first component is 0 exactly at the first centre: anywhere else the reported optimum would not be one.
    require(centers.front() == spec.assigned_xopt, "DPM composition first center must equal assigned_xopt");
}

// Entries that are not finite are refused by the composition with their own message.
void require_centers_inside(const std::vector<std::vector<double>>& centers, const Domain& domain) {
    // Has to run after the components are resolved, because place_deceptive_component may have
    // moved a centre.
    for (const std::vector<double>& center : centers) {
        require(!all_finite(center) || domain.contains(center), "DPM composition centers must lie inside the domain");
    }
}

// Dimensions of 0 are filled in and others must agree. In 10 dimensions a subspace rotation
// selecting {2, 5, 7} gets input 10 and output 3, while any other kind gets 10 and 10.
void resolve_transform_dimensions(CoordinateTransformSpec& transform, int dimension) {
    if (transform.input_dimension == 0) {
        transform.input_dimension = dimension;
    }
    require(transform.input_dimension == dimension,
            "coordinate transform input_dimension must match function dimension");
    if (transform.kind == CoordinateTransformKind::SubspaceRotation) {
        require(!transform.selected_indices.empty(), "subspace rotation selected indices must not be empty");
        const int selected = static_cast<int>(transform.selected_indices.size());
        if (transform.output_dimension == 0) {
            transform.output_dimension = selected;
        }
        require(transform.output_dimension == selected,
                "subspace rotation output_dimension must match selected_indices size");
    } else {
        if (transform.output_dimension == 0) {
            transform.output_dimension = transform.input_dimension;
        }
        require(transform.input_dimension == transform.output_dimension,
                "full coordinate transforms require input_dimension == output_dimension");
    }
    require(transform.output_dimension <= max_transform_dimension,
            "coordinate transform output_dimension must not exceed " + std::to_string(max_transform_dimension));
    // A shorter optimum is accepted as a prefix; the placement functions supply the remaining
    // entries.
    require(transform.assigned_xopt.size() <= static_cast<std::size_t>(transform.output_dimension),
            "coordinate transform assigned_xopt prefix is longer than the transform output dimension");
    require(all_finite(transform.assigned_xopt), "coordinate transform assigned_xopt entries must be finite");
}

// The reference point seen in the transform's output space.
std::vector<double> target_point(const CoordinateTransformSpec& transform, const std::vector<double>& reference) {
    // For the reference {1, 2, 3, 4} and selected indices {3, 1} the target is {4, 2}: the order
    // of the selection is kept.
    if (transform.kind != CoordinateTransformKind::SubspaceRotation) {
        return reference;
    }
    std::vector<double> target;
    target.reserve(transform.selected_indices.size());
    for (int index : transform.selected_indices) {
        // Resolving the dimensions only counted the selected indices; their range is first checked
        // here, before they are used to read the reference.
        require(index_within(index, reference.size()), "subspace rotation assigned_xopt selected index out of range");
        target.push_back(reference[static_cast<std::size_t>(index)]);
    }
    return target;
}

// A component whose optimum is the function's: given entries must agree with it, the rest are taken from it.
void place_at_target(CoordinateTransformSpec& transform, std::vector<double> target, std::string_view longer,
                     std::string_view conflict) {
    // The length goes first, since the loop reads target[j] for each given entry.
    require(transform.assigned_xopt.size() <= target.size(), longer);
    for (std::size_t j = 0; j < transform.assigned_xopt.size(); ++j) {
        // The comparison is exact, with no tolerance: a given entry that was rounded when written
        // down is refused.
        require(transform.assigned_xopt[j] == target[j], conflict);
    }
    transform.assigned_xopt = std::move(target);
}

// A later deceptive component may move its own centre through its optimum prefix.
void place_deceptive_component(CoordinateTransformSpec& transform, std::vector<double> target,
                               std::vector<double>& center) {
    require(transform.assigned_xopt.size() <= target.size(),
            "DPM component assigned_xopt prefix is longer than generated point");
    // Given entries replace the start of the target. With centre {1, 2, 3, 4}, selected indices
    // {3, 1} and prefix {9}, the target {4, 2} becomes {9, 2} and the centre ends as {1, 2, 3, 9}.
    std::copy(transform.assigned_xopt.begin(), transform.assigned_xopt.end(), target.begin());
    transform.assigned_xopt = std::move(target);
    require(all_finite(transform.assigned_xopt), "coordinate transform assigned_xopt entries must be finite");
    if (transform.kind != CoordinateTransformKind::SubspaceRotation) {
        center = transform.assigned_xopt;
        return;
    }
    require(transform.selected_indices.size() == transform.assigned_xopt.size(),
            "DPM subspace-rotation component center selected value dimension mismatch");
    // Only the selected coordinates are written back; the others keep the values the centre
    // already had.
    for (std::size_t j = 0; j < transform.selected_indices.size(); ++j) {
        const int index = transform.selected_indices[j];
        require(index_within(index, center.size()),
                "DPM subspace-rotation component center selected index out of range");
        center[static_cast<std::size_t>(index)] = transform.assigned_xopt[j];
    }
}

// Resolves one component against its reference point. The caller must have completed
// spec.assigned_xopt and, for a deceptive composition, provided one centre per component, since
// centers[index] is read without a check.
void resolve_component(FunctionSpec& spec, std::size_t index, bool deceptive) {
    ComponentSpec& component = spec.components[index];
    CoordinateTransformSpec& transform = component.coordinate_transform;
    // The two conditions differ only if exactly one of the functions is set, so both and neither
    // are refused.
    require(component.base_function.has_value() != (component.composed_function != nullptr),
            "component must specify exactly one of base_function or composed_function");
    resolve_transform_dimensions(transform, spec.dimension);

    const std::vector<double>& reference = deceptive ? spec.composition.centers[index] : spec.assigned_xopt;
    // The target is a copy, so the centre it was taken from can be overwritten below while the
    // target is still in use.
    std::vector<double> target = target_point(transform, reference);
    // The first centre must stay at the global optimum, so the entries given for this component
    // may confirm it but not move it.
    if (deceptive && index == 0) {
        place_at_target(transform, std::move(target),
                        "DPM global component assigned_xopt prefix is longer than resolved point",
                        "DPM global component assigned_xopt prefix conflicts with resolved point");
    } else if (deceptive) {
        place_deceptive_component(transform, std::move(target), spec.composition.centers[index]);
    } else {
        // Under a common point every component has the function's optimum, or that would not be the minimum.
        place_at_target(transform, std::move(target),
                        "coordinate transform assigned_xopt prefix is longer than the transform output dimension",
                        "coordinate transform assigned_xopt conflicts with the function's assigned_xopt");
    }
    require(all_finite(transform.assigned_xopt), "coordinate transform assigned_xopt entries must be finite");

    if (component.composed_function) {
        const FunctionSpec& nested = *component.composed_function;
        // The comparison is false for NaN, so a nested optimum value that is NaN is refused too.
        require(std::fabs(nested.assigned_fopt) <= 1e-12, "composed component assigned_fopt must be zero");
        // The nested function works in the transform's output space: three selected indices call
        // for a nested dimension of 3, whatever the outer dimension.
        require(nested.dimension == transform.output_dimension,
                "composed component dimension must match coordinate transform output dimension");
    }
}

void resolve_composition(CompositionSpec& composition, CompositionMode mode, std::size_t count) {
    require_component_count(kind_row(composition.kind), count);
    // Missing biases are accepted and stay empty. The centres of a deceptive composition were
    // already filled in by resolve_centers.
    if (mode == CompositionMode::Deceptive) {
        require(composition.biases.empty() || composition.biases.size() == count,
                "DPM composition bias/component size mismatch");
        require(composition.centers.empty() || composition.centers.size() == count,
                "DPM composition center/component size mismatch");
    } else {
        require(composition.biases.empty(), "composition biases are only valid for DPM compositions");
        require(composition.centers.empty(), "composition centers are only valid for DPM compositions");
    }
    composition.parameters = canonical_parameters(composition.kind, composition.parameters);
}

}  // namespace

// The steps write to `spec` as they go, so when a check throws, the values filled in before it
// remain.
Domain resolve_function_spec(FunctionSpec& spec) {
    const Domain domain = resolve_domain(spec);
    require(!spec.components.empty(), "benchmark function needs at least one component");
    check_optimum_value_and_scales(spec);

    // A complete point is kept as given: every drawn coordinate would be overwritten by it.
    if (spec.assigned_xopt.size() != static_cast<std::size_t>(spec.dimension)) {
        spec.assigned_xopt =
            complete_prefix_stable_point(spec.seed, optimum_stream, spec.assigned_xopt, domain, draw_shrink);
    }
    require(all_finite(spec.assigned_xopt), "assigned_xopt entries must be finite");
    // The point must be complete and inside the box before the centres and components take their
    // values from it.
    require(domain.contains(spec.assigned_xopt), "assigned_xopt must lie inside the domain");

    const CompositionMode mode = composition_mode(spec.composition.kind);
    const bool deceptive = mode == CompositionMode::Deceptive;
    if (deceptive) {
        resolve_centers(spec, domain);
    }
    for (std::size_t i = 0; i < spec.components.size(); ++i) {
        resolve_component(spec, i, deceptive);
    }
    if (deceptive) {
        require_centers_inside(spec.composition.centers, domain);
    }
    resolve_composition(spec.composition, mode, spec.components.size());
    return domain;
}

}  // namespace Tolvarine::detail
