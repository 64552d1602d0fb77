#include "compositions/composition_kinds.hpp"

#include <array>
#include <utility>

#include "core/row_lookup.hpp"
#include "tolvarine/core.hpp"

namespace Tolvarine::detail {

namespace {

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
std::shared_ptr<const CompositionFunction> make_common(const std::vector<double>& p, int count, CompositionPoints) {
    return make_common<Composition, TakesCount>(p, count, std::make_index_sequence<N>{});
}

std::shared_ptr<const CompositionFunction> make_softmax(const std::vector<double>& p, int, CompositionPoints points) {
    return std::make_shared<const DeceptiveSoftmaxComposition>(points.centers, p[0], points.biases);
}

std::shared_ptr<const CompositionFunction> make_bg_softmax(const std::vector<double>& p, int,
                                                           CompositionPoints points) {
    return std::make_shared<const DeceptiveBgSoftmaxComposition>(points.centers, p[0], p[1], p[2], points.biases);
}

constexpr auto common = CompositionMode::CommonPoint;
constexpr auto deceptive = CompositionMode::Deceptive;

// In class order.
const std::array<CompositionKindRow, 13> rows{{
    {CompositionClass::None, "none", "NONE", CompositionMode::None, true, {}, make_common<NoneComposition, 0>},
    {CompositionClass::CpmWeightedSum,
     "cpm-wsum",
     "CPM-SUM",
     common,
     false,
     {},
     make_common<WeightedSumComposition, 0, true>},
    {CompositionClass::CpmPowerMean,
     "cpm-power-mean",
     "CPM-PMEAN",
     common,
     false,
     {2.0},
     make_common<PowerMeanComposition, 1, true>},
    {CompositionClass::CpmLevelWell,
     "cpm-level-well",
     "CPM-LWELL",
     common,
     false,
     {0.1, 1.0},
     make_common<LevelWellComposition, 2, true>},
    {CompositionClass::CpmMax, "cpm-max", "CPM-MAX", common, false, {}, make_common<MaxComposition, 0>},
    {CompositionClass::CpmSmoothMax,
     "cpm-smoothmax",
     "CPM-SMOOTHMAX",
     common,
     false,
     {1.0},
     make_common<SmoothMaxComposition, 1>},
    {CompositionClass::CpmConstraintPenalty,
     "cpm-constraint-penalty",
     "CPM-CONSTR",
     common,
     false,
     {10.0, 2.0},
     make_common<ConstraintPenaltyComposition, 2>},
    {CompositionClass::CpmLexicographic,
     "cpm-lexicographic",
     "CPM-LEX",
     common,
     false,
     {0.001},
     make_common<LexicographicComposition, 1>},
    {CompositionClass::CpmProduct,
     "cpm-product",
     "CPM-PROD",
     common,
     false,
     {0.001},
     make_common<ProductComposition, 1>},
    {CompositionClass::CpmMaxPlusMean,
     "cpm-max-plus-mean",
     "CPM-MAXMEAN",
     common,
     false,
     {0.5},
     make_common<MaxPlusMeanComposition, 1>},
    {CompositionClass::CpmCvar, "cpm-cvar", "CPM-CVAR", common, false, {0.25}, make_common<CvarComposition, 1>},
    {CompositionClass::DpmSoftmax, "dpm-softmax", "DPM-SOFTMAX", deceptive, false, {0.01}, make_softmax},
    {CompositionClass::DpmBgSoftmax,
     "dpm-bgsoftmax",
     "DPM-BGSOFTMAX",
     deceptive,
     false,
     {0.01, 1.0, 0.01},
     make_bg_softmax},
}};

}  // namespace

std::span<const CompositionKindRow> composition_rows() {
    return rows;
}

const CompositionKindRow* class_row(CompositionClass value) {
    return find_row(rows, &CompositionKindRow::composition_class, value);
}

void require_component_count(const CompositionKindRow& row, std::size_t count) {
    require(!row.single_component || count == 1, "no composition requires exactly one component");
}

}  // namespace Tolvarine::detail
