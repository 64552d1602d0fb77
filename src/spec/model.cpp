/*
 * Gives specifications their ownership and value semantics: destruction, comparison, deep copies
 * and completed parameter lists. Components hold nested specifications through shared pointers, so
 * an ordinary copy shares them while deep_copy separates them at every depth. Parameter lists are
 * laid over the defaults from the kind's row.
 */
#include <memory>
#include <stdexcept>
#include <utility>

#include "compositions/composition_kinds.hpp"
#include "spec/spec_detail.hpp"
#include "tolvarine/function_spec.hpp"
#include "transforms/value_kinds.hpp"

namespace Tolvarine {

namespace {

// Moves out the nested specifications that nothing else holds; shared ones only lose a reference.
void detach_sole_nested(std::vector<ComponentSpec>& components, std::vector<std::shared_ptr<FunctionSpec>>& pending) {
    for (ComponentSpec& component : components) {
        if (component.composed_function && component.composed_function.use_count() == 1) {
            pending.push_back(std::move(component.composed_function));
        }
    }
}

}  // namespace

// Takes nested specifications apart with a worklist instead of nested destructor calls, so a long
// chain does not use stack in proportion to its depth.
FunctionSpec::~FunctionSpec() {
    std::vector<std::shared_ptr<FunctionSpec>> pending;
    detach_sole_nested(components, pending);
    while (!pending.empty()) {
        // Moved out before the next detach, which may grow and reallocate `pending`.
        const std::shared_ptr<FunctionSpec> last = std::move(pending.back());
        pending.pop_back();
        // Emptied of its nested specifications, `last` is destroyed below without recursing.
        detach_sole_nested(last->components, pending);
    }
}

bool operator==(const ComponentSpec& a, const ComponentSpec& b) {
    // The same pointer, or two null ones, match at once; two different objects are compared by
    // content, and null against non-null is unequal.
    const bool same_nested =
        a.composed_function == b.composed_function ||
        (a.composed_function && b.composed_function && *a.composed_function == *b.composed_function);
    return same_nested && a.base_function == b.base_function && a.coordinate_transform == b.coordinate_transform &&
           a.value_transform == b.value_transform && a.scale_factor == b.scale_factor && a.seed == b.seed;
}

}  // namespace Tolvarine

namespace Tolvarine::detail {

namespace {

std::vector<double> complete(std::span<const double> defaults, const std::vector<double>& given) {
    std::vector<double> result(defaults.begin(), defaults.end());
    // With defaults {1, 2, 3}, a given {9} yields {9, 2, 3}, and a given fourth entry is ignored.
    for (std::size_t i = 0; i < result.size() && i < given.size(); ++i) {
        result[i] = given[i];
    }
    return result;
}

}  // namespace

FunctionSpec deep_copy(const FunctionSpec& spec) {
    FunctionSpec copy = spec;
    for (ComponentSpec& component : copy.components) {
        if (component.composed_function) {
            // The plain copy still points at the original's nested specification, so the pointer
            // is replaced by a recursive copy; two components sharing one get separate copies.
            component.composed_function = std::make_shared<FunctionSpec>(deep_copy(*component.composed_function));
        }
    }
    return copy;
}

std::span<const double> default_parameters(ValueTransformKind kind) {
    return kind_row(kind).defaults;
}

std::span<const double> default_parameters(CompositionKind kind) {
    return kind_row(kind).defaults;
}

std::vector<double> canonical_parameters(ValueTransformKind kind, const std::vector<double>& given) {
    return complete(default_parameters(kind), given);
}

std::vector<double> canonical_parameters(CompositionKind kind, const std::vector<double>& given) {
    return complete(default_parameters(kind), given);
}

}  // namespace Tolvarine::detail
