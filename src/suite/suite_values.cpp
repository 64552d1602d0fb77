/*
 * Rejects a suite specification whose bounds, assigned optimum value, shrink factor or drawable
 * choices are unusable, before a member is drawn from it. The scalars are tested first, then the
 * lists of coordinate transforms, value transforms and compositions, and the first failure ends
 * the check with an exception. Value transforms and compositions are built through their kind rows
 * and thrown away, so the factories' own parameter checks decide; nothing is returned or kept.
 */
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "compositions/composition_kinds.hpp"
#include "suite/blueprints.hpp"
#include "tolvarine/suite.hpp"
#include "transforms/coordinate_kinds.hpp"
#include "transforms/value_kinds.hpp"

namespace Tolvarine::detail {

namespace {

// Builds what a drawn entry would build, so that its parameters fail now rather than at the member that draws it.
template <class Check, class Kind>
void check_entries(const std::vector<WeightedChoice<Kind>>& choices, const std::string& list, Check check) {
    for (std::size_t i = 0; i < choices.size(); ++i) {
        // Written as a negated comparison so that a NaN probability is skipped as well.
        if (!(choices[i].probability > 0.0)) continue;  // never drawn
        try {
            check(choices[i]);
        } catch (const std::exception& error) {
            // Entries are counted from 1 in the message: choices[0] is reported as entry 1. A
            // std::logic_error for an unknown kind also leaves here as std::invalid_argument.
            throw std::invalid_argument("suite spec " + list + " entry " + std::to_string(i + 1) + ": " + error.what());
        }
    }
}

}  // namespace

void check_suite_values(const SuiteSpec& spec) {
    require(std::isfinite(spec.lower_bound), "suite spec lower_bound must be finite");
    require(std::isfinite(spec.upper_bound), "suite spec upper_bound must be finite");
    // Equal bounds pass.
    require(spec.lower_bound <= spec.upper_bound, "suite spec lower_bound must not exceed upper_bound");
    require(std::isfinite(spec.assigned_fopt), "suite spec assigned_fopt must be finite");
    require(std::fabs(spec.assigned_fopt) <= 1e300, "suite spec assigned_fopt must be within [-1e300, 1e300]");
    // NaN fails both comparisons, so no separate finiteness test is needed.
    require(spec.xopt_domain_shrink_factor > 0.0 && spec.xopt_domain_shrink_factor <= 1.0,
            "suite spec xopt_domain_shrink_factor must be in (0, 1]");

    check_entries(spec.coordinate_transforms, "coordinate_transforms", [](const CoordinateTransformChoice& choice) {
        // Only the kind is looked up, because building a coordinate transform also takes a
        // dimension, optima and a seed.
        if (find_kind_row(choice.kind) == nullptr) throw std::logic_error("unhandled coordinate transform kind");
    });
    check_entries(spec.value_transforms, "value_transforms", [](const ValueTransformChoice& choice) {
        const auto transform = spec_from_choice<ValueTransformSpec>(choice, "unhandled value transform kind");
        kind_row(transform.kind).make(canonical_parameters(transform.kind, transform.parameters));
    });
    const int components = spec.min_components;
    check_entries(spec.compositions, "compositions", [components](const CompositionChoice& choice) {
        // A composed member has several components, which kind none cannot combine.
        require(choice.kind != CompositionKind::None, "kind none cannot combine the components of a composed member");
        CompositionSpec composition = spec_from_choice<CompositionSpec>(choice, "unhandled composition kind");
        // One-dimensional origins stand in for the real centers, one for each component:
        // min_components = 3 gives {{0}, {0}, {0}}.
        composition.centers.assign(static_cast<std::size_t>(components), std::vector<double>{0.0});
        kind_row(composition.kind)
            .make(canonical_parameters(composition.kind, composition.parameters), components,
                  {composition.centers, composition.biases});
    });
}

}  // namespace Tolvarine::detail
