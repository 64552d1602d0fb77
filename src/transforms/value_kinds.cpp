/*
 * Describes the value transforms as table rows that can be called in one uniform way. Formulas and
 * constructors take their parameters as separate doubles; the templates here wrap them in
 * functions that read the parameters from an array or list. The number of parameters is deduced
 * from the formula's signature at compile time and fixes the length of the defaults and of both
 * wrappers. Callers reach the rows through the span or the lookup by class.
 */
#include "transforms/value_kinds.hpp"

#include <array>
#include <cstddef>
#include <utility>

#include "core/row_lookup.hpp"
#include "transforms/value_formulas.hpp"

namespace Tolvarine::detail {

namespace {

// The number of positional parameters a formula takes after u.
template <class... P>
constexpr std::size_t parameter_count(double (*)(double, P...)) {
    // The argument serves only to deduce the pack and is never called: a formula (double u, double
    // a, double b) counts 2.
    return sizeof...(P);
}

// A formula of N parameters called on a parameter array.
template <auto Formula, std::size_t... I>
double formula_on_indices(double u, const double* p, std::index_sequence<I...>) {
    // With two parameters this expands to Formula(u, p[0], p[1]). p must hold at least that many
    // entries, as the length is not known here; with none, p is not read at all.
    return Formula(u, p[I]...);
}
// Each instantiation is an ordinary function with the ValueFormula signature, which is what lets a
// row store its address.
template <auto Formula>
double formula_on_array(double u, const double* p) {
    return formula_on_indices<Formula>(u, p, std::make_index_sequence<parameter_count(Formula)>{});
}

// A constructor taking N doubles called on a parameter list of N entries.
template <class Transform, std::size_t... I>
std::shared_ptr<const ValueTransform> make_on_indices(const std::vector<double>& p, std::index_sequence<I...>) {
    // The list is indexed without a length check, so the caller must pass a complete one with an
    // entry for each constructor argument.
    return std::make_shared<const Transform>(p[I]...);
}
template <class Transform, std::size_t N>
std::shared_ptr<const ValueTransform> make_on_list(const std::vector<double>& p) {
    return make_on_indices<Transform>(p, std::make_index_sequence<N>{});
}

// A row whose parameter count is the formula's: the defaults, the constructor and the builder's array must all
// agree with it, or the row does not compile.
template <class Transform, auto Formula, auto CheckedFormula = Formula>
ValueTransformKindRow value_row(ValueTransformClass transform_class, std::string_view name, std::string_view label,
                                const std::array<double, parameter_count(Formula)>& defaults) {
    constexpr std::size_t count = parameter_count(Formula);
    // Parameters are also held in a fixed array of this size, which a longer list would overrun.
    static_assert(count <= max_value_transform_parameters, "raise max_value_transform_parameters for this kind");
    static_assert(parameter_count(CheckedFormula) == count, "both orders of a formula take the same parameters");
    ValueFormula checked_formula = nullptr;
    // Stays null when both template arguments are the same function, as they are by default. Of
    // the rows below, only NoisySmooth names a second formula and so gets a second wrapper.
    if constexpr (Formula != CheckedFormula) {
        checked_formula = formula_on_array<CheckedFormula>;
    }
    return {transform_class,
            name,
            label,
            std::vector<double>(defaults.begin(), defaults.end()),
            make_on_list<Transform, count>,
            formula_on_array<Formula>,
            checked_formula};
}

// In class order.
const std::array<ValueTransformKindRow, 11> rows{{
    value_row<IdentityValueTransform, identity_value>(ValueTransformClass::None, "none", "NONE", {}),
    value_row<CosineZeroValueTransform, cosine_zero_value>(ValueTransformClass::CosineZero, "cosine-zero", "COSZERO",
                                                           {1.0}),
    value_row<OscillatoryValueTransform, oscillatory_value>(ValueTransformClass::Oscillatory, "oscillatory", "OSC",
                                                            {0.1, 1.0}),
    value_row<PowerValueTransform, power_value>(ValueTransformClass::Power, "power", "POWER", {1.0, 1.0}),
    value_row<HuberValueTransform, huber_value>(ValueTransformClass::Huber, "huber", "HUBER", {1.0}),
    value_row<LogValueTransform, log_value>(ValueTransformClass::Log, "log", "LOG", {1.0}),
    value_row<SoftplusThresholdValueTransform, softplus_threshold_value>(ValueTransformClass::SoftplusThreshold,
                                                                         "softplus-threshold", "SPTHRESH", {1.0, 1.0}),
    value_row<DeadZoneValueTransform, dead_zone_value>(ValueTransformClass::DeadZone, "dead-zone", "DEADZONE",
                                                       {1.0, 1.0}),
    value_row<SaturatingValueTransform, saturating_value>(ValueTransformClass::Saturating, "saturating", "SAT",
                                                          {1.0, 1.0}),
    value_row<PiecewisePowerValueTransform, piecewise_power_value>(ValueTransformClass::PiecewisePower,
                                                                   "piecewise-power", "PWP", {1.0, 1.0, 2.0}),
    value_row<NoisySmoothValueTransform, noisy_smooth_runtime_value, noisy_smooth_value>(
        ValueTransformClass::NoisySmooth, "noisy-smooth", "NOISY", {0.05, 1.0}),
}};

}  // namespace

// The parameter pointer is ignored and may be null; it is there so that the function fits
// ValueFormula.
double unchanged_value(double u, const double*) {
    return u;
}

// The span views the static table and copies nothing, so pointers to its rows stay valid after the
// call.
std::span<const ValueTransformKindRow> value_transform_rows() {
    return rows;
}

// Callers must test the result for null before they use the row.
const ValueTransformKindRow* class_row(ValueTransformClass value) {
    return find_row(rows, &ValueTransformKindRow::transform_class, value);
}

}  // namespace Tolvarine::detail
