#include "spec/kind_tables.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "core/matrix_checks.hpp"
#include "transforms/value_formulas.hpp"

namespace Tolvarine::detail {

namespace {

// Full-dimensional transforms: the matrix is drawn from the seed unless the specification records one.
template <class Transform>
std::shared_ptr<const CoordinateTransform> make_full(const CoordinateTransformSpec& spec, std::vector<double> target) {
    if (spec.matrix.empty()) {
        return std::make_shared<const Transform>(spec.input_dimension, spec.assigned_xopt, std::move(target),
                                                 spec.seed);
    }
    return std::make_shared<const Transform>(spec.input_dimension, spec.assigned_xopt, std::move(target), spec.seed,
                                             spec.matrix);
}

std::shared_ptr<const CoordinateTransform> make_identity(const CoordinateTransformSpec& spec,
                                                         std::vector<double> target) {
    return std::make_shared<const IdentityTransform>(spec.input_dimension, spec.assigned_xopt, std::move(target),
                                                     spec.seed);
}

std::shared_ptr<const CoordinateTransform> make_subspace(const CoordinateTransformSpec& spec,
                                                         std::vector<double> target) {
    require(!spec.selected_indices.empty(), "subspace rotation transform needs selected indices");
    if (spec.matrix.empty()) {
        return std::make_shared<const SubspaceRotationTransform>(spec.input_dimension, spec.selected_indices,
                                                                 spec.assigned_xopt, std::move(target), spec.seed);
    }
    return std::make_shared<const SubspaceRotationTransform>(
        spec.input_dimension, spec.selected_indices, spec.assigned_xopt, std::move(target), spec.seed, spec.matrix);
}

// The transform must be of the class the row's factory builds.
template <class Transform>
const Transform& built_as(const CoordinateTransform& transform, std::string_view mismatch_message) {
    const auto* concrete = dynamic_cast<const Transform*>(&transform);
    require(concrete != nullptr, mismatch_message);
    return *concrete;
}

void record_identity(CoordinateTransformSpec& spec, const CoordinateTransform& transform) {
    const auto n = static_cast<std::size_t>(transform.output_dimension());
    spec.matrix.assign(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i) {
        spec.matrix[i][i] = 1.0;
    }
}

void record_rotation(CoordinateTransformSpec& spec, const CoordinateTransform& transform) {
    spec.matrix = built_as<RotationTransform>(transform, "rotation transform materialization mismatch").matrix();
}

void record_affine(CoordinateTransformSpec& spec, const CoordinateTransform& transform) {
    spec.matrix = built_as<AffineTransform>(transform, "affine transform materialization mismatch").matrix();
}

void record_subspace(CoordinateTransformSpec& spec, const CoordinateTransform& transform) {
    const auto& subspace =
        built_as<SubspaceRotationTransform>(transform, "subspace rotation transform materialization mismatch");
    spec.selected_indices = subspace.selected_indices();
    spec.matrix = subspace.matrix();
}

// The empty text is an alias of None so that an absent kind key means None.
const std::array<CoordinateTransformKindRow, 4> coordinate_rows{{
    {CoordinateTransformKind::None,
     "None",
     "none",
     {"", "none", "identity"},
     CoordinateTransformClass::None,
     "NONE",
     make_identity,
     record_identity,
     nullptr,
     {}},
    {CoordinateTransformKind::Rotation,
     "Rotation",
     "rotation",
     {"rotation", "rot"},
     CoordinateTransformClass::Rotation,
     "ROT",
     make_full<RotationTransform>,
     record_rotation,
     is_orthogonal,
     "rotation transform matrix must be orthogonal"},
    {CoordinateTransformKind::Affine,
     "Affine",
     "affine",
     {"affine", "aff"},
     CoordinateTransformClass::Affine,
     "AFF",
     make_full<AffineTransform>,
     record_affine,
     is_nonsingular,
     "affine transform matrix must be nonsingular"},
    {CoordinateTransformKind::SubspaceRotation,
     "SubspaceRotation",
     "subspace-rotation",
     {"subspacerotation", "srot"},
     CoordinateTransformClass::SubspaceRotation,
     "SROT",
     make_subspace,
     record_subspace,
     is_orthogonal,
     "subspace rotation transform matrix must be orthogonal"},
}};

// Turns a constructor taking N doubles into a factory of a parameter list of at least N entries.
template <class Transform, std::size_t... I>
std::shared_ptr<const ValueTransform> make_value(const std::vector<double>& p, std::index_sequence<I...>) {
    return std::make_shared<const Transform>(p[I]...);
}
template <class Transform, std::size_t N>
std::shared_ptr<const ValueTransform> make_value(const std::vector<double>& p) {
    return make_value<Transform>(p, std::make_index_sequence<N>{});
}

const std::array<ValueTransformKindRow, 11> value_rows{{
    {ValueTransformKind::None,
     "None",
     "none",
     {"", "none", "identity"},
     ValueTransformClass::None,
     "NONE",
     {},
     [](const std::vector<double>&) -> std::shared_ptr<const ValueTransform> {
         return std::make_shared<const IdentityValueTransform>();
     },
     [](double u, const double*) { return u; }},
    {ValueTransformKind::Power,
     "Power",
     "power",
     {"power"},
     ValueTransformClass::Power,
     "POWER",
     {1.0, 1.0},
     make_value<PowerValueTransform, 2>,
     [](double u, const double* p) { return power_value(u, p[0], p[1]); }},
    {ValueTransformKind::Oscillatory,
     "Oscillatory",
     "oscillatory",
     {"oscillatory", "osc"},
     ValueTransformClass::Oscillatory,
     "OSC",
     {0.1, 1.0},
     make_value<OscillatoryValueTransform, 2>,
     [](double u, const double* p) { return oscillatory_value(u, p[0], p[1]); }},
    {ValueTransformKind::CosineZero,
     "CosineZero",
     "cosine-zero",
     {"cosinezero", "coszero"},
     ValueTransformClass::CosineZero,
     "COSZERO",
     {1.0},
     make_value<CosineZeroValueTransform, 1>,
     [](double u, const double* p) { return cosine_zero_value(u, p[0]); }},
    {ValueTransformKind::Huber,
     "Huber",
     "huber",
     {"huber"},
     ValueTransformClass::Huber,
     "HUBER",
     {1.0},
     make_value<HuberValueTransform, 1>,
     [](double u, const double* p) { return huber_value(u, p[0]); }},
    {ValueTransformKind::Log,
     "Log",
     "log",
     {"log", "log1p"},
     ValueTransformClass::Log,
     "LOG",
     {1.0},
     make_value<LogValueTransform, 1>,
     [](double u, const double* p) { return log_value(u, p[0]); }},
    {ValueTransformKind::SoftplusThreshold,
     "SoftplusThreshold",
     "softplus-threshold",
     {"softplusthreshold", "softplus"},
     ValueTransformClass::SoftplusThreshold,
     "SPTHRESH",
     {1.0, 1.0},
     make_value<SoftplusThresholdValueTransform, 2>,
     [](double u, const double* p) { return softplus_threshold_value(u, p[0], p[1]); }},
    {ValueTransformKind::DeadZone,
     "DeadZone",
     "dead-zone",
     {"deadzone", "tolerance"},
     ValueTransformClass::DeadZone,
     "DEADZONE",
     {1.0, 1.0},
     make_value<DeadZoneValueTransform, 2>,
     [](double u, const double* p) { return dead_zone_value(u, p[0], p[1]); }},
    {ValueTransformKind::Saturating,
     "Saturating",
     "saturating",
     {"saturating", "saturation"},
     ValueTransformClass::Saturating,
     "SAT",
     {1.0, 1.0},
     make_value<SaturatingValueTransform, 2>,
     [](double u, const double* p) { return saturating_value(u, p[0], p[1]); }},
    {ValueTransformKind::PiecewisePower,
     "PiecewisePower",
     "piecewise-power",
     {"piecewisepower", "pwpower"},
     ValueTransformClass::PiecewisePower,
     "PWP",
     {1.0, 1.0, 2.0},
     make_value<PiecewisePowerValueTransform, 3>,
     [](double u, const double* p) { return piecewise_power_value(u, p[0], p[1], p[2]); }},
    {ValueTransformKind::NoisySmooth,
     "NoisySmooth",
     "noisy-smooth",
     {"noisysmooth", "smoothnoise"},
     ValueTransformClass::NoisySmooth,
     "NOISY",
     {0.05, 1.0},
     make_value<NoisySmoothValueTransform, 2>,
     [](double u, const double* p) { return noisy_smooth_runtime_value(u, p[0], p[1]); }},
}};

std::shared_ptr<const CompositionFunction> make_none(const CompositionSpec&, const std::vector<double>&, int count) {
    require(count == 1, "no composition requires exactly one component");
    return std::make_shared<const NoneComposition>();
}

// Common-point compositions built from their leading N parameters, after the component count when they take it.
template <class Composition, bool TakesCount, std::size_t... I>
std::shared_ptr<const CompositionFunction> make_common(const std::vector<double>& p, [[maybe_unused]] int count,
                                                       std::index_sequence<I...>) {
    if constexpr (TakesCount) {
        return std::make_shared<const Composition>(count, p[I]...);
    } else {
        return std::make_shared<const Composition>(p[I]...);
    }
}
template <class Composition, std::size_t N, bool TakesCount = false>
std::shared_ptr<const CompositionFunction> make_common(const CompositionSpec&,
                                                       [[maybe_unused]] const std::vector<double>& p, int count) {
    return make_common<Composition, TakesCount>(p, count, std::make_index_sequence<N>{});
}

const std::array<CompositionKindRow, 13> composition_rows{{
    {CompositionKind::None, "None", "none", {"", "none", "identity"}, "NONE", CompositionMode::None, {}, make_none},
    {CompositionKind::CpmWeightedSum,
     "CpmWeightedSum",
     "cpm-wsum",
     {"cpm", "cpmwsum", "weightedsum", "sum", "cpmsum"},
     "CPM-SUM",
     CompositionMode::CommonPoint,
     {},
     make_common<WeightedSumComposition, 0, true>},
    {CompositionKind::CpmPowerMean,
     "CpmPowerMean",
     "cpm-power-mean",
     {"cpmpowermean", "powermean", "cpmpmean"},
     "CPM-PMEAN",
     CompositionMode::CommonPoint,
     {2.0},
     make_common<PowerMeanComposition, 1, true>},
    {CompositionKind::CpmLevelWell,
     "CpmLevelWell",
     "cpm-level-well",
     {"cpmlevelwell", "levelwell", "lwell", "cpmlwell"},
     "CPM-LWELL",
     CompositionMode::CommonPoint,
     {0.1, 1.0},
     make_common<LevelWellComposition, 2, true>},
    {CompositionKind::CpmMax,
     "CpmMax",
     "cpm-max",
     {"cpmmax", "max", "worstcase"},
     "CPM-MAX",
     CompositionMode::CommonPoint,
     {},
     make_common<MaxComposition, 0>},
    {CompositionKind::CpmSmoothMax,
     "CpmSmoothMax",
     "cpm-smoothmax",
     {"cpmsmoothmax", "smoothmax", "cpmsoftmax", "commonsoftmax", "logsumexp"},
     "CPM-SMOOTHMAX",
     CompositionMode::CommonPoint,
     {1.0},
     make_common<SmoothMaxComposition, 1>},
    {CompositionKind::CpmConstraintPenalty,
     "CpmConstraintPenalty",
     "cpm-constraint-penalty",
     {"cpmconstraintpenalty", "constraintpenalty", "penalty"},
     "CPM-CONSTR",
     CompositionMode::CommonPoint,
     {10.0, 2.0},
     make_common<ConstraintPenaltyComposition, 2>},
    {CompositionKind::CpmLexicographic,
     "CpmLexicographic",
     "cpm-lexicographic",
     {"cpmlexicographic", "lexicographic", "lex"},
     "CPM-LEX",
     CompositionMode::CommonPoint,
     {0.001},
     make_common<LexicographicComposition, 1>},
    {CompositionKind::CpmProduct,
     "CpmProduct",
     "cpm-product",
     {"cpmproduct", "product"},
     "CPM-PROD",
     CompositionMode::CommonPoint,
     {0.001},
     make_common<ProductComposition, 1>},
    {CompositionKind::CpmMaxPlusMean,
     "CpmMaxPlusMean",
     "cpm-max-plus-mean",
     {"cpmmaxplusmean", "maxplusmean", "maxmean"},
     "CPM-MAXMEAN",
     CompositionMode::CommonPoint,
     {0.5},
     make_common<MaxPlusMeanComposition, 1>},
    {CompositionKind::CpmCvar,
     "CpmCvar",
     "cpm-cvar",
     {"cpmcvar", "cvar", "worstquantile"},
     "CPM-CVAR",
     CompositionMode::CommonPoint,
     {0.25},
     make_common<CvarComposition, 1>},
    {CompositionKind::DpmSoftmax,
     "DpmSoftmax",
     "dpm-softmax",
     {"dpmsoftmax", "dpm", "softmax"},
     "DPM-SOFTMAX",
     CompositionMode::Deceptive,
     {0.01},
     [](const CompositionSpec& spec, const std::vector<double>& p, int) -> std::shared_ptr<const CompositionFunction> {
         return std::make_shared<const DeceptiveSoftmaxComposition>(spec.centers, p[0], spec.biases);
     }},
    {CompositionKind::DpmBgSoftmax,
     "DpmBgSoftmax",
     "dpm-bgsoftmax",
     {"dpmbgsoftmax", "dpmbg", "bgsoftmax"},
     "DPM-BGSOFTMAX",
     CompositionMode::Deceptive,
     {0.01, 1.0, 0.01},
     [](const CompositionSpec& spec, const std::vector<double>& p, int) -> std::shared_ptr<const CompositionFunction> {
         return std::make_shared<const DeceptiveBgSoftmaxComposition>(spec.centers, p[0], p[1], p[2], spec.biases);
     }},
}};

template <class Row, std::size_t N, class Kind>
const Row* find_kind(const std::array<Row, N>& rows, Kind kind) {
    const auto row = std::find_if(rows.begin(), rows.end(), [kind](const Row& r) { return r.kind == kind; });
    return row == rows.end() ? nullptr : &*row;
}

template <class Row>
const Row& require_row(const Row* row, const char* unhandled) {
    if (row == nullptr) {
        throw std::logic_error(unhandled);
    }
    return *row;
}

template <class Row, std::size_t N, class Reported>
const Row* find_class(const std::array<Row, N>& rows, Reported reported) {
    const auto row = std::find_if(rows.begin(), rows.end(), reported);
    return row == rows.end() ? nullptr : &*row;
}

}  // namespace

std::span<const CoordinateTransformKindRow> coordinate_transform_kinds() {
    return coordinate_rows;
}

std::span<const ValueTransformKindRow> value_transform_kinds() {
    return value_rows;
}

std::span<const CompositionKindRow> composition_kinds() {
    return composition_rows;
}

const CoordinateTransformKindRow* find_kind_row(CoordinateTransformKind kind) {
    return find_kind(coordinate_rows, kind);
}

const ValueTransformKindRow* find_kind_row(ValueTransformKind kind) {
    return find_kind(value_rows, kind);
}

const CompositionKindRow* find_kind_row(CompositionKind kind) {
    return find_kind(composition_rows, kind);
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

const CoordinateTransformKindRow* class_row(CoordinateTransformClass value) {
    return find_class(coordinate_rows, [value](const auto& row) { return row.transform_class == value; });
}

const ValueTransformKindRow* class_row(ValueTransformClass value) {
    // Asked once per evaluated point, so indexed by class number rather than searched.
    static const auto by_class = [] {
        std::array<const ValueTransformKindRow*, static_cast<std::size_t>(ValueTransformClass::Mixed)> rows{};
        for (const ValueTransformKindRow& row : value_rows) {
            rows[static_cast<std::size_t>(row.transform_class)] = &row;
        }
        return rows;
    }();
    const auto index = static_cast<std::size_t>(static_cast<std::uint32_t>(value));
    return index < by_class.size() ? by_class[index] : nullptr;
}

const CompositionKindRow* class_row(CompositionClass value) {
    return find_class(composition_rows, [value](const auto& row) {
        return static_cast<std::int32_t>(row.kind) == static_cast<std::int32_t>(value);
    });
}

}  // namespace Tolvarine::detail
