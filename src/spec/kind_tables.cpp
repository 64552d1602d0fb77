#include "spec/kind_tables.hpp"

#include <array>
#include <stdexcept>

#include "core/row_lookup.hpp"

namespace Tolvarine::detail {

namespace {

// The empty text is an alias of none so that an absent kind key means none.
const std::array<CoordinateTransformNames, 4> coordinate_names{{
    {CoordinateTransformKind::None, "None", {"", "none", "identity"}, CoordinateTransformClass::None},
    {CoordinateTransformKind::Rotation, "Rotation", {"rotation", "rot"}, CoordinateTransformClass::Rotation},
    {CoordinateTransformKind::Affine, "Affine", {"affine", "aff"}, CoordinateTransformClass::Affine},
    {CoordinateTransformKind::SubspaceRotation,
     "SubspaceRotation",
     {"subspacerotation", "srot"},
     CoordinateTransformClass::SubspaceRotation},
}};

const std::array<ValueTransformNames, 11> value_names{{
    {ValueTransformKind::None, "None", {"", "none", "identity"}, ValueTransformClass::None},
    {ValueTransformKind::Power, "Power", {"power"}, ValueTransformClass::Power},
    {ValueTransformKind::Oscillatory, "Oscillatory", {"oscillatory", "osc"}, ValueTransformClass::Oscillatory},
    {ValueTransformKind::CosineZero, "CosineZero", {"cosinezero", "coszero"}, ValueTransformClass::CosineZero},
    {ValueTransformKind::Huber, "Huber", {"huber"}, ValueTransformClass::Huber},
    {ValueTransformKind::Log, "Log", {"log", "log1p"}, ValueTransformClass::Log},
    {ValueTransformKind::SoftplusThreshold,
     "SoftplusThreshold",
     {"softplusthreshold", "softplus"},
     ValueTransformClass::SoftplusThreshold},
    {ValueTransformKind::DeadZone, "DeadZone", {"deadzone", "tolerance"}, ValueTransformClass::DeadZone},
    {ValueTransformKind::Saturating, "Saturating", {"saturating", "saturation"}, ValueTransformClass::Saturating},
    {ValueTransformKind::PiecewisePower,
     "PiecewisePower",
     {"piecewisepower", "pwpower"},
     ValueTransformClass::PiecewisePower},
    {ValueTransformKind::NoisySmooth, "NoisySmooth", {"noisysmooth", "smoothnoise"}, ValueTransformClass::NoisySmooth},
}};

const std::array<CompositionNames, 13> composition_names{{
    {CompositionKind::None, "None", {"", "none", "identity"}, CompositionClass::None},
    {CompositionKind::CpmWeightedSum,
     "CpmWeightedSum",
     {"cpm", "cpmwsum", "weightedsum", "sum", "cpmsum"},
     CompositionClass::CpmWeightedSum},
    {CompositionKind::CpmPowerMean,
     "CpmPowerMean",
     {"cpmpowermean", "powermean", "cpmpmean"},
     CompositionClass::CpmPowerMean},
    {CompositionKind::CpmLevelWell,
     "CpmLevelWell",
     {"cpmlevelwell", "levelwell", "lwell", "cpmlwell"},
     CompositionClass::CpmLevelWell},
    {CompositionKind::CpmMax, "CpmMax", {"cpmmax", "max", "worstcase"}, CompositionClass::CpmMax},
    {CompositionKind::CpmSmoothMax,
     "CpmSmoothMax",
     {"cpmsmoothmax", "smoothmax", "cpmsoftmax", "commonsoftmax", "logsumexp"},
     CompositionClass::CpmSmoothMax},
    {CompositionKind::CpmConstraintPenalty,
     "CpmConstraintPenalty",
     {"cpmconstraintpenalty", "constraintpenalty", "penalty"},
     CompositionClass::CpmConstraintPenalty},
    {CompositionKind::CpmLexicographic,
     "CpmLexicographic",
     {"cpmlexicographic", "lexicographic", "lex"},
     CompositionClass::CpmLexicographic},
    {CompositionKind::CpmProduct, "CpmProduct", {"cpmproduct", "product"}, CompositionClass::CpmProduct},
    {CompositionKind::CpmMaxPlusMean,
     "CpmMaxPlusMean",
     {"cpmmaxplusmean", "maxplusmean", "maxmean"},
     CompositionClass::CpmMaxPlusMean},
    {CompositionKind::CpmCvar, "CpmCvar", {"cpmcvar", "cvar", "worstquantile"}, CompositionClass::CpmCvar},
    {CompositionKind::DpmSoftmax, "DpmSoftmax", {"dpmsoftmax", "dpm", "softmax"}, CompositionClass::DpmSoftmax},
    {CompositionKind::DpmBgSoftmax,
     "DpmBgSoftmax",
     {"dpmbgsoftmax", "dpmbg", "bgsoftmax"},
     CompositionClass::DpmBgSoftmax},
}};

template <class Names, std::size_t N, class Kind>
auto find_row_of(const std::array<Names, N>& table, Kind kind) -> decltype(class_row(table.front().kind_class)) {
    const Names* names = find_row(table, &Names::kind, kind);
    return names == nullptr ? nullptr : class_row(names->kind_class);
}

template <class Row>
const Row& require_row(const Row* row, const char* unhandled) {
    if (row == nullptr) {
        throw std::logic_error(unhandled);
    }
    return *row;
}

}  // namespace

std::span<const CoordinateTransformNames> coordinate_transform_kinds() {
    return coordinate_names;
}

std::span<const ValueTransformNames> value_transform_kinds() {
    return value_names;
}

std::span<const CompositionNames> composition_kinds() {
    return composition_names;
}

const CoordinateTransformKindRow* find_kind_row(CoordinateTransformKind kind) {
    return find_row_of(coordinate_names, kind);
}

const ValueTransformKindRow* find_kind_row(ValueTransformKind kind) {
    return find_row_of(value_names, kind);
}

const CompositionKindRow* find_kind_row(CompositionKind kind) {
    return find_row_of(composition_names, kind);
}

const CoordinateTransformKindRow& kind_row(CoordinateTransformKind kind) {
    return require_row(find_kind_row(kind), "unhandled coordinate transform kind");
}

const ValueTransformKindRow& kind_row(ValueTransformKind kind) {
    return require_row(find_kind_row(kind), "unhandled value transform kind");
}

const CompositionKindRow& kind_row(CompositionKind kind) {
    return require_row(find_kind_row(kind), "unhandled composition kind");
}

}  // namespace Tolvarine::detail
