#include <array>
#include <memory>
#include <stdexcept>
#include <utility>

#include "tolvarine/spec.hpp"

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

FunctionSpec::~FunctionSpec() {
    std::vector<std::shared_ptr<FunctionSpec>> pending;
    detach_sole_nested(components, pending);
    while (!pending.empty()) {
        const std::shared_ptr<FunctionSpec> last = std::move(pending.back());
        pending.pop_back();
        // Emptied of its nested specifications, `last` is destroyed below without recursing.
        detach_sole_nested(last->components, pending);
    }
}

}  // namespace Tolvarine

namespace Tolvarine::detail {

namespace {

constexpr std::array<double, 2> oscillatory{0.1, 1.0};
constexpr std::array<double, 1> one{1.0};
constexpr std::array<double, 2> one_one{1.0, 1.0};
constexpr std::array<double, 3> piecewise_power{1.0, 1.0, 2.0};
constexpr std::array<double, 2> noisy_smooth{0.05, 1.0};

constexpr std::array<double, 1> power_mean{2.0};
constexpr std::array<double, 2> level_well{0.1, 1.0};
constexpr std::array<double, 2> constraint_penalty{10.0, 2.0};
constexpr std::array<double, 1> lexicographic{0.001};
constexpr std::array<double, 1> product{0.001};
constexpr std::array<double, 1> max_plus_mean{0.5};
constexpr std::array<double, 1> cvar{0.25};
constexpr std::array<double, 1> softmax{0.01};
constexpr std::array<double, 3> bg_softmax{0.01, 1.0, 0.01};

std::vector<double> complete(std::span<const double> defaults, const std::vector<double>& given) {
    std::vector<double> result(defaults.begin(), defaults.end());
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
            component.composed_function = std::make_shared<FunctionSpec>(deep_copy(*component.composed_function));
        }
    }
    return copy;
}

std::span<const double> default_parameters(ValueTransformKind kind) {
    switch (kind) {
        case ValueTransformKind::None:
            return {};
        case ValueTransformKind::Oscillatory:
            return oscillatory;
        case ValueTransformKind::CosineZero:
        case ValueTransformKind::Huber:
        case ValueTransformKind::Log:
            return one;
        case ValueTransformKind::Power:
        case ValueTransformKind::SoftplusThreshold:
        case ValueTransformKind::DeadZone:
        case ValueTransformKind::Saturating:
            return one_one;
        case ValueTransformKind::PiecewisePower:
            return piecewise_power;
        case ValueTransformKind::NoisySmooth:
            return noisy_smooth;
    }
    throw std::logic_error("unhandled value transform kind");
}

std::span<const double> default_parameters(CompositionKind kind) {
    switch (kind) {
        case CompositionKind::None:
        case CompositionKind::CpmWeightedSum:
        case CompositionKind::CpmMax:
            return {};
        case CompositionKind::CpmPowerMean:
            return power_mean;
        case CompositionKind::CpmLevelWell:
            return level_well;
        case CompositionKind::CpmSmoothMax:
            return one;
        case CompositionKind::CpmConstraintPenalty:
            return constraint_penalty;
        case CompositionKind::CpmLexicographic:
            return lexicographic;
        case CompositionKind::CpmProduct:
            return product;
        case CompositionKind::CpmMaxPlusMean:
            return max_plus_mean;
        case CompositionKind::CpmCvar:
            return cvar;
        case CompositionKind::DpmSoftmax:
            return softmax;
        case CompositionKind::DpmBgSoftmax:
            return bg_softmax;
    }
    throw std::logic_error("unhandled composition kind");
}

std::vector<double> canonical_parameters(ValueTransformKind kind, const std::vector<double>& given) {
    return complete(default_parameters(kind), given);
}

std::vector<double> canonical_parameters(CompositionKind kind, const std::vector<double>& given) {
    return complete(default_parameters(kind), given);
}

}  // namespace Tolvarine::detail
