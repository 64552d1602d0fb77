// Walks every row of the kind tables end to end: names, YAML, labels, construction and evaluation at the optimum.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "builder/built_function.hpp"
#include "compositions/composition_kinds.hpp"
#include "tolvarine/spec.hpp"
#include "transforms/coordinate_kinds.hpp"
#include "transforms/value_formulas.hpp"
#include "transforms/value_kinds.hpp"
#include "yaml_test_support.hpp"

namespace {

using namespace Tolvarine;

// A 3-dimensional function of `count` sphere components, with a fixed seed.
FunctionSpec sphere_function(int count) {
    // Only dimension, seed and components are set. Transforms and composition keep the spec's
    // defaults, so each test changes just the kind it is walking.
    FunctionSpec spec;
    spec.dimension = 3;
    spec.seed = 20250101;
    for (int i = 0; i < count; ++i) {
        ComponentSpec component;
        component.base_function = BasicFunctionId::Sphere;
        // Components get seeds 7, 8, 9 and so on, so they are not copies of one another.
        component.seed = 7 + static_cast<std::uint64_t>(i);
        spec.components.push_back(component);
    }
    return spec;
}

// Builds the function, then rebuilds it from its own written document: both must agree and reach fopt at xopt.
void expect_round_trip_and_optimum(const FunctionSpec& spec) {
    const BenchmarkFunction function(spec);
    // The document is written from function.spec(), not from the argument, because the built
    // function's spec is expected to hold parameters the caller left unset, as the value transform
    // and composition tests check.
    const FunctionSpec reread = detail::function_spec_from_yaml(YAML::Load(test_support::emit(function.spec())));
    EXPECT_EQ(reread, function.spec());
    const BenchmarkFunction rebuilt(reread);
    const std::vector<double>& xopt = function.get_xopt();
    // Exact equality is intended: a transform or composition that leaves even a rounding residue
    // at the optimum fails here.
    EXPECT_EQ(function.evaluate_scalar(xopt), function.get_fopt());
    // The probe has three coordinates to match sphere_function; a spec of another dimension would
    // need its own probe. It compares the two builds at a point not taken from xopt.
    const std::vector<double> probe{1.5, -2.25, 3.0};
    EXPECT_EQ(rebuilt.evaluate_scalar(probe), function.evaluate_scalar(probe));
}

// The main name must convert both ways, while an alias is only read: it parses to the row's kind,
// but writing that kind gives the main name. Parse receives a std::string, so any parser taking
// one fits.
template <class Row, class Parse>
void expect_names_round_trip(const Row& row, const Parse& parse) {
    const std::string name(row.name);
    EXPECT_EQ(parse(name), row.kind);
    EXPECT_EQ(detail::to_spec_name(row.kind), name);
    for (std::string_view alias : row.aliases) {
        EXPECT_EQ(parse(std::string(alias)), row.kind) << alias;
    }
}

// Rows are listed in kind order (the kind numbered i is row i, as Python and the suites list them), each kind and
// each class has one row, and a kind finds its own row.
template <class Kind, class Rows, class ClassOf>
void expect_one_row_per_kind_and_class(const Rows& rows, const ClassOf& class_of) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(rows[i].kind, static_cast<Kind>(i));
        // Addresses are compared, not contents, so the lookup must return the table's own row. If
        // two rows shared a class, class_row could return only one of them and the other would
        // fail the check below.
        EXPECT_EQ(&detail::kind_row(rows[i].kind), &rows[i]);
        EXPECT_EQ(detail::class_row(class_of(rows[i])), &rows[i]);
    }
    // Kinds count from 0, so the row count is the first number without a row: with three rows, 3
    // must give a null pointer.
    EXPECT_EQ(detail::find_kind_row(static_cast<Kind>(rows.size())), nullptr);
}

// Kind can't be deduced from the arguments and is named in each call. The lambdas hide that the
// class member is called transform_class in two tables and composition_class in the third.
TEST(KindTables, OneRowPerKindAndClassInKindOrder) {
    expect_one_row_per_kind_and_class<CoordinateTransformKind>(detail::coordinate_transform_rows(),
                                                               [](const auto& row) { return row.transform_class; });
    expect_one_row_per_kind_and_class<ValueTransformKind>(detail::value_transform_rows(),
                                                          [](const auto& row) { return row.transform_class; });
    expect_one_row_per_kind_and_class<CompositionKind>(detail::composition_rows(),
                                                       [](const auto& row) { return row.composition_class; });
}

TEST(KindTables, CoordinateTransformsWalkEndToEnd) {
    for (const detail::CoordinateTransformKindRow& row : detail::coordinate_transform_rows()) {
        SCOPED_TRACE(row.name);
        expect_names_round_trip(row, detail::parse_coordinate_transform_kind);
        EXPECT_EQ(to_string(row.transform_class), row.label);
        FunctionSpec spec = sphere_function(1);
        spec.components[0].coordinate_transform.kind = row.kind;
        // This kind also works on a chosen set of coordinates, so it is given one: all three, out
        // of order.
        if (row.kind == CoordinateTransformKind::SubspaceRotation) {
            spec.components[0].coordinate_transform.selected_indices = {2, 0, 1};
        }
        const BenchmarkFunction function(spec);
        EXPECT_EQ(function.spec().components[0].coordinate_transform.kind, row.kind);
        // The label expected from the built function is assembled by hand from the row's class,
        // with no composition or value transform, since the spec sets neither.
        EXPECT_EQ(
            class_label(FunctionClass{
                CompositionClass::None, ValueTransformClass::None, row.transform_class, {BasicFunctionId::Sphere}}),
            function.label());
        expect_round_trip_and_optimum(spec);
    }
}

TEST(KindTables, ValueTransformsWalkEndToEnd) {
    for (const detail::ValueTransformKindRow& row : detail::value_transform_rows()) {
        SCOPED_TRACE(row.name);
        expect_names_round_trip(row, detail::parse_value_transform_kind);
        EXPECT_EQ(to_string(row.transform_class), row.label);
        const auto transform = row.make(row.defaults);
        EXPECT_EQ(transform->transform_class(), row.transform_class);
        EXPECT_EQ(transform->parameters(), row.defaults);
        const auto runtime = detail::make_runtime_value_transform(*transform);
        EXPECT_EQ(runtime.formula, row.formula);
        // Zero must map to exactly zero under the default parameters, with no tolerance.
        EXPECT_EQ(detail::apply_runtime_value_transform(runtime, 0.0), 0.0);
        // The checked transform and the builder's formula agree wherever the row names no second order.
        for (const double u : {0.5, 3.0}) {
            const auto checked = row.checked_formula != nullptr ? row.checked_formula : row.formula;
            // apply is expected to return the guarded result, so the raw formula passes through
            // the same guard before the exact comparison. The inputs lie on either side of 1.
            EXPECT_EQ(transform->apply(u), detail::guard_transformed_value(checked(u, row.defaults.data())));
        }
        FunctionSpec spec = sphere_function(1);
        // Only the kind is set; the check on parameters below shows that building fills in the
        // row's defaults.
        spec.components[0].value_transform.kind = row.kind;
        const BenchmarkFunction function(spec);
        EXPECT_EQ(function.spec().components[0].value_transform.parameters, row.defaults);
        expect_round_trip_and_optimum(spec);
    }
}

TEST(KindTables, CompositionsWalkEndToEnd) {
    for (const detail::CompositionKindRow& row : detail::composition_rows()) {
        SCOPED_TRACE(row.name);
        expect_names_round_trip(row, detail::parse_composition_kind);
        EXPECT_EQ(to_string(row.composition_class), row.label);
        EXPECT_EQ(detail::composition_mode(row.kind), row.mode);
        // The composition built reports the number of the kind that names it.
        EXPECT_EQ(static_cast<int>(row.composition_class), static_cast<int>(row.kind));
        // Rows marked single_component get one sphere; the rest get three with different seeds, so
        // there is something to combine.
        FunctionSpec spec = sphere_function(row.single_component ? 1 : 3);
        spec.composition.kind = row.kind;
        const BenchmarkFunction function(spec);
        EXPECT_EQ(function.spec().composition.parameters, row.defaults);
        expect_round_trip_and_optimum(spec);
    }
}

// Mixed has a label although no row carries it. The cast numbers stand for no class and must give
// UNKNOWN; if an enum grows until 13 or 5 names a real class, these expectations need a new
// number.
TEST(KindTables, ClassesOutsideTheTablesHaveTheirOwnLabels) {
    EXPECT_EQ(to_string(CoordinateTransformClass::Mixed), "MIXED");
    EXPECT_EQ(to_string(ValueTransformClass::Mixed), "MIXED");
    EXPECT_EQ(to_string(static_cast<CompositionClass>(13)), "UNKNOWN");
    EXPECT_EQ(to_string(static_cast<ValueTransformClass>(-1)), "UNKNOWN");
    EXPECT_EQ(to_string(static_cast<CoordinateTransformClass>(5)), "UNKNOWN");
}

}  // namespace
