#include <array>
#include <stdexcept>
#include <string_view>

#include "tolvarine/spec.hpp"

namespace Tolvarine::detail {

namespace {

template <class Kind>
struct KindName {
    Kind kind;
    std::string_view canonical;
    std::vector<std::string_view> aliases;  // normalised texts
};

// The empty text is an alias of None so that an absent kind key means None.
const std::array<KindName<CoordinateTransformKind>, 4> coordinate_names{{
    {CoordinateTransformKind::None, "none", {"", "none", "identity"}},
    {CoordinateTransformKind::Rotation, "rotation", {"rotation", "rot"}},
    {CoordinateTransformKind::Affine, "affine", {"affine", "aff"}},
    {CoordinateTransformKind::SubspaceRotation, "subspace-rotation", {"subspacerotation", "srot"}},
}};

const std::array<KindName<ValueTransformKind>, 11> value_names{{
    {ValueTransformKind::None, "none", {"", "none", "identity"}},
    {ValueTransformKind::Power, "power", {"power"}},
    {ValueTransformKind::Oscillatory, "oscillatory", {"oscillatory", "osc"}},
    {ValueTransformKind::CosineZero, "cosine-zero", {"cosinezero", "coszero"}},
    {ValueTransformKind::Huber, "huber", {"huber"}},
    {ValueTransformKind::Log, "log", {"log", "log1p"}},
    {ValueTransformKind::SoftplusThreshold, "softplus-threshold", {"softplusthreshold", "softplus"}},
    {ValueTransformKind::DeadZone, "dead-zone", {"deadzone", "tolerance"}},
    {ValueTransformKind::Saturating, "saturating", {"saturating", "saturation"}},
    {ValueTransformKind::PiecewisePower, "piecewise-power", {"piecewisepower", "pwpower"}},
    {ValueTransformKind::NoisySmooth, "noisy-smooth", {"noisysmooth", "smoothnoise"}},
}};

const std::array<KindName<CompositionKind>, 13> composition_names{{
    {CompositionKind::None, "none", {"", "none", "identity"}},
    {CompositionKind::CpmWeightedSum, "cpm-wsum", {"cpm", "cpmwsum", "weightedsum", "sum", "cpmsum"}},
    {CompositionKind::CpmPowerMean, "cpm-power-mean", {"cpmpowermean", "powermean", "cpmpmean"}},
    {CompositionKind::CpmLevelWell, "cpm-level-well", {"cpmlevelwell", "levelwell", "lwell", "cpmlwell"}},
    {CompositionKind::CpmMax, "cpm-max", {"cpmmax", "max", "worstcase"}},
    {CompositionKind::CpmSmoothMax,
     "cpm-smoothmax",
     {"cpmsmoothmax", "smoothmax", "cpmsoftmax", "commonsoftmax", "logsumexp"}},
    {CompositionKind::CpmConstraintPenalty,
     "cpm-constraint-penalty",
     {"cpmconstraintpenalty", "constraintpenalty", "penalty"}},
    {CompositionKind::CpmLexicographic, "cpm-lexicographic", {"cpmlexicographic", "lexicographic", "lex"}},
    {CompositionKind::CpmProduct, "cpm-product", {"cpmproduct", "product"}},
    {CompositionKind::CpmMaxPlusMean, "cpm-max-plus-mean", {"cpmmaxplusmean", "maxplusmean", "maxmean"}},
    {CompositionKind::CpmCvar, "cpm-cvar", {"cpmcvar", "cvar", "worstquantile"}},
    {CompositionKind::DpmSoftmax, "dpm-softmax", {"dpmsoftmax", "dpm", "softmax"}},
    {CompositionKind::DpmBgSoftmax, "dpm-bgsoftmax", {"dpmbgsoftmax", "dpmbg", "bgsoftmax"}},
}};

template <class Kind, std::size_t N>
Kind parse_kind(const std::array<KindName<Kind>, N>& names, const std::string& text, const char* error_prefix) {
    const std::string key = normalize_spec_name(text);
    for (const auto& entry : names) {
        for (std::string_view alias : entry.aliases) {
            if (alias == key) {
                return entry.kind;
            }
        }
    }
    throw std::invalid_argument(error_prefix + text);
}

template <class Kind, std::size_t N>
std::string spec_name(const std::array<KindName<Kind>, N>& names, Kind kind, const char* error) {
    for (const auto& entry : names) {
        if (entry.kind == kind) {
            return std::string(entry.canonical);
        }
    }
    throw std::logic_error(error);
}

}  // namespace

CoordinateTransformKind parse_coordinate_transform_kind(const std::string& text) {
    return parse_kind(coordinate_names, text, "unknown coordinate transform kind: ");
}

ValueTransformKind parse_value_transform_kind(const std::string& text) {
    return parse_kind(value_names, text, "unknown value transform kind: ");
}

CompositionKind parse_composition_kind(const std::string& text) {
    return parse_kind(composition_names, text, "unknown composition kind: ");
}

std::string to_spec_name(CoordinateTransformKind kind) {
    return spec_name(coordinate_names, kind, "unhandled coordinate transform kind");
}

std::string to_spec_name(ValueTransformKind kind) {
    return spec_name(value_names, kind, "unhandled value transform kind");
}

std::string to_spec_name(CompositionKind kind) {
    return spec_name(composition_names, kind, "unhandled composition kind");
}

std::string canonical_coordinate_transform_kind(const std::string& text) {
    return to_spec_name(parse_coordinate_transform_kind(text));
}

std::string canonical_value_transform_kind(const std::string& text) {
    return to_spec_name(parse_value_transform_kind(text));
}

std::string canonical_composition_kind(const std::string& text) {
    return to_spec_name(parse_composition_kind(text));
}

CompositionMode composition_mode(CompositionKind kind) {
    switch (kind) {
        case CompositionKind::None:
            return CompositionMode::None;
        case CompositionKind::CpmWeightedSum:
        case CompositionKind::CpmPowerMean:
        case CompositionKind::CpmLevelWell:
        case CompositionKind::CpmMax:
        case CompositionKind::CpmSmoothMax:
        case CompositionKind::CpmConstraintPenalty:
        case CompositionKind::CpmLexicographic:
        case CompositionKind::CpmProduct:
        case CompositionKind::CpmMaxPlusMean:
        case CompositionKind::CpmCvar:
            return CompositionMode::CommonPoint;
        case CompositionKind::DpmSoftmax:
        case CompositionKind::DpmBgSoftmax:
            return CompositionMode::Deceptive;
    }
    throw std::logic_error("unhandled composition kind");
}

}  // namespace Tolvarine::detail
