/*
 * Builds BenchmarkFunction objects from small specifications and checks how the constructor
 * resolves them: it either throws with the message of the first failed check or fills in what was
 * left open. The resolved form is read back through spec(), domain() and get_xopt(). Most tests
 * start from a valid specification made by a support builder, change a few fields, and then expect
 * an error or compare the result with a point drawn directly by the same detail functions.
 * Resolution fixes the box before the optimum, and the optimum before the centres and component
 * optima that depend on it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "function/function_build.hpp"
#include "function_test_support.hpp"
#include "test_support.hpp"
#include "tolvarine/spec.hpp"

namespace Tolvarine {
namespace {

using namespace function_test_support;
using test_support::expect_error;
using test_support::inf;
using test_support::nan;

// ---------------------------------------------------------------------------------------------------------------
// Resolution.

TEST(SpecResolution, RejectsInvalidSpecificationsWithTheFirstFailingCheck) {
    // A type_info object lives for the whole program, so the last row can keep a pointer to it.
    // That row expects a logic error because its kind number, 13, lies past the last composition;
    // the other rows leave the type at the ErrorCase default.
    const auto& logic = typeid(std::logic_error);
    // Each row edits a valid three-dimensional specification, or swaps in another, and names the
    // message expected. Rows with two faults pin the order of the checks: the message must belong
    // to the earlier one, so moving a check in the constructor can fail a row even though both
    // checks still exist.
    const std::vector<ErrorCase> cases{
        {"default spec", [](FunctionSpec& s) { s = FunctionSpec{}; }, "function dimension must be positive"},
        {"dimension beyond the limit", [](FunctionSpec& s) { s.dimension = 100001; },
         "function dimension must not exceed 100000"},
        {"dimension before components",
         [](FunctionSpec& s) {
             // Both the dimension and the empty component list are wrong; the dimension is
             // reported because later checks measure against it.
             s.dimension = -1;
             s.components.clear();
         },
         "function dimension must be positive"},
        {"domain dimension", [](FunctionSpec& s) { s.domain.dimension = 2; },
         "domain dimension must match function dimension"},
        {"only lower bound", [](FunctionSpec& s) { s.domain.lower_bound = {0, 0, 0}; },
         "upper bound dimension mismatch"},
        {"short lower bound",
         [](FunctionSpec& s) {
             // Both bounds have two entries for three coordinates, and the lower one is reported
             // first.
             s.domain.lower_bound = {0, 0};
             s.domain.upper_bound = {1, 1};
         },
         "lower bound dimension mismatch"},
        {"first coordinate decides",
         [](FunctionSpec& s) {
             // Bounds are checked one coordinate at a time. Coordinate 0 already fails with 0
             // above -1, so the NaN and the infinity in coordinate 1 are never reached.
             s.domain.lower_bound = {0, nan, 0};
             s.domain.upper_bound = {-1, inf, 1};
         },
         "domain lower bound must not exceed upper bound"},
        {"lower bound infinite",
         [](FunctionSpec& s) {
             s.domain.lower_bound = {0, -inf, 0};
             s.domain.upper_bound = {1, 1, 1};
         },
         "domain lower bounds must be finite"},
        {"upper bound infinite before order",
         [](FunctionSpec& s) {
             // Lower 5 and upper infinity are in order, so the finiteness check has to refuse this
             // pair.
             s.domain.lower_bound = {0, 5, 0};
             s.domain.upper_bound = {1, inf, 1};
         },
         "domain upper bounds must be finite"},
        {"lower above upper, before components",
         [](FunctionSpec& s) {
             // Coordinate 1 has 2 above 1 and there are no components; the box is checked first.
             s.domain.lower_bound = {0, 2, 0};
             s.domain.upper_bound = {1, 1, 1};
             s.components.clear();
         },
         "domain lower bound must not exceed upper bound"},
        {"no components", [](FunctionSpec& s) { s.components.clear(); },
         "benchmark function needs at least one component"},
        {"fopt NaN",
         [](FunctionSpec& s) {
             // The negative scale is a second fault that must stay unreported, since the optimum
             // value is checked before the scale.
             s.assigned_fopt = nan;
             s.scale_factor = -1.0;
         },
         "assigned_fopt must be finite"},
        {"fopt beyond the value range", [](FunctionSpec& s) { s.assigned_fopt = -1e301; },
         "assigned_fopt must be within [-1e300, 1e300]"},
        {"scale infinite", [](FunctionSpec& s) { s.scale_factor = inf; }, "scale_factor must be finite"},
        {"scale zero", [](FunctionSpec& s) { s.scale_factor = 0.0; }, "scale_factor must be positive"},
        {"component scale NaN", [](FunctionSpec& s) { s.components[0].scale_factor = nan; },
         "component scale_factor must be finite"},
        {"component scale negative before optimum",
         [](FunctionSpec& s) {
             // Four optimum entries are also too many for three coordinates, but component scales
             // are checked before the optimum is completed.
             s.components[0].scale_factor = -2.0;
             s.assigned_xopt = {1, 2, 3, 4};
         },
         "component scale_factor must be positive"},
        {"optimum prefix too long", [](FunctionSpec& s) { s.assigned_xopt = {1, 2, 3, 4}; },
         "coordinate prefix is longer than the domain dimension"},
        {"optimum infinite", [](FunctionSpec& s) { s.assigned_xopt = {1, inf}; },
         "assigned_xopt entries must be finite"},
        {"optimum outside the box", [](FunctionSpec& s) { s.assigned_xopt = {1, 2, 100.5}; },
         "assigned_xopt must lie inside the domain"},
        {"DPM centre count",
         [](FunctionSpec& s) {
             // Two components need two centres, and just one is given.
             s = deceptive_spec(2);
             s.composition.centers = {{0, 0, 0}};
         },
         "DPM composition center/component size mismatch"},
        {"DPM centre dimension",
         [](FunctionSpec& s) {
             s = deceptive_spec(2);
             s.composition.centers = {{0, 0, 0}, {0, 0}};
         },
         "DPM composition center dimension mismatch"},
        {"base and nested",
         [](FunctionSpec& s) { s.components[0].composed_function = std::make_shared<FunctionSpec>(); },
         "component must specify exactly one of base_function or composed_function"},
        {"neither base nor nested, before input dimension",
         [](FunctionSpec& s) {
             // The input dimension is wrong as well, yet the missing source is reported first.
             s.components[0].base_function.reset();
             s.components[0].coordinate_transform.input_dimension = 2;
         },
         "component must specify exactly one of base_function or composed_function"},
        {"transform output beyond the matrix limit", [](FunctionSpec& s) { s.dimension = 2049; },
         "coordinate transform output_dimension must not exceed 2048"},
        {"rotation matrix not orthogonal",
         [](FunctionSpec& s) {
             // The rows are perpendicular but have length 5, so the matrix times its transpose is
             // 25 times the identity. Orthogonal here means unit rows too.
             s.components[0] = basic(Id::Sphere, Kind::Rotation);
             s.components[0].coordinate_transform.matrix = {{5, 0, 0}, {0, 5, 0}, {0, 0, 5}};
         },
         "rotation transform matrix must be orthogonal"},
        {"subspace matrix not orthogonal",
         [](FunctionSpec& s) {
             // The determinant is 1, so an affine transform could use this matrix, but the dot
             // product of its rows is 1 instead of 0. It is 2 by 2 because two indices are
             // selected.
             s.components[0] = subspace(Id::Sphere, {0, 2});
             s.components[0].coordinate_transform.matrix = {{1, 1}, {0, 1}};
         },
         "subspace rotation transform matrix must be orthogonal"},
        {"affine matrix singular",
         [](FunctionSpec& s) {
             s.components[0] = basic(Id::Sphere, Kind::Affine);
             s.components[0].coordinate_transform.matrix = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
         },
         "affine transform matrix must be nonsingular"},
        {"affine matrix of dependent rows",
         [](FunctionSpec& s) {
             // The second row is twice the first, so the determinant is zero although no row is.
             // This needs a real rank test, not a search for empty rows.
             s.components[0] = basic(Id::Sphere, Kind::Affine);
             s.components[0].coordinate_transform.matrix = {{1, 2, 3}, {2, 4, 6}, {0, 0, 1}};
         },
         "affine transform matrix must be nonsingular"},
        {"input dimension", [](FunctionSpec& s) { s.components[0].coordinate_transform.input_dimension = 2; },
         "coordinate transform input_dimension must match function dimension"},
        {"subspace without indices", [](FunctionSpec& s) { s.components[0] = subspace(Id::Sphere, {}); },
         "subspace rotation selected indices must not be empty"},
        {"subspace output dimension",
         [](FunctionSpec& s) {
             // Two selected indices give two outputs, so a stated 3 contradicts them.
             s.components[0] = subspace(Id::Sphere, {0, 1});
             s.components[0].coordinate_transform.output_dimension = 3;
         },
         "subspace rotation output_dimension must match selected_indices size"},
        {"full transform output dimension",
         [](FunctionSpec& s) { s.components[0].coordinate_transform.output_dimension = 2; },
         "full coordinate transforms require input_dimension == output_dimension"},
        {"transform prefix too long",
         [](FunctionSpec& s) { s.components[0].coordinate_transform.assigned_xopt = {1, 2, 3, 4}; },
         "coordinate transform assigned_xopt prefix is longer than the transform output dimension"},
        {"transform prefix NaN", [](FunctionSpec& s) { s.components[0].coordinate_transform.assigned_xopt = {1, nan}; },
         "coordinate transform assigned_xopt entries must be finite"},
        {"subspace index beyond the point", [](FunctionSpec& s) { s.components[0] = subspace(Id::Sphere, {0, 3}); },
         "subspace rotation assigned_xopt selected index out of range"},
        {"DPM first prefix conflicts",
         [](FunctionSpec& s) {
             // Component 0 of a deceptive composition is the global one and sits at the function's
             // optimum, so its prefix 1.25 cannot stand beside 1.5.
             s = deceptive_spec(3);
             s.assigned_xopt = {1.5};
             s.components[0].coordinate_transform.assigned_xopt = {1.25};
         },
         "DPM global component assigned_xopt prefix conflicts with resolved point"},
        {"DPM given centre not finite",
         [](FunctionSpec& s) {
             // A centre becomes the optimum of its component, which is why the message speaks of
             // the transform's assigned_xopt and not of centres.
             s = deceptive_spec(2);
             s.assigned_xopt = {0, 0, 0};
             s.composition.centers = {{0, 0, 0}, {0, nan, 0}};
         },
         "coordinate transform assigned_xopt entries must be finite"},
        {"DPM first centre away from the optimum",
         [](FunctionSpec& s) {
             // The second centre equals the optimum, but position counts: the first one must.
             s = deceptive_spec(2);
             s.assigned_xopt = {0, 0, 0};
             s.composition.centers = {{0, 0, 1}, {0, 0, 0}};
         },
         "DPM composition first center must equal assigned_xopt"},
        {"DPM centre outside the box",
         [](FunctionSpec& s) {
             // The value is finite, so it passes the finiteness check and is left for the box
             // check to refuse.
             s = deceptive_spec(2);
             s.assigned_xopt = {0, 0, 0};
             s.composition.centers = {{0, 0, 0}, {0, -1e308, 0}};
         },
         "DPM composition centers must lie inside the domain"},
        {"nested optimum value",
         [](FunctionSpec& s) {
             // The nested optimum value is compared with zero under a tolerance. This 1e-11 is too
             // large, while the last test in the file shows 1e-13 being accepted.
             FunctionSpec inner = sphere_spec();
             inner.assigned_fopt = 1e-11;
             s.components = {nested(inner), basic(Id::Sphere)};
         },
         "composed component assigned_fopt must be zero"},
        {"nested dimension",
         [](FunctionSpec& s) {
             FunctionSpec inner = sphere_spec();
             // The inner function takes two coordinates but the transform hands it three.
             inner.dimension = 2;
             s.components[0] = nested(inner);
         },
         "composed component dimension must match coordinate transform output dimension"},
        {"none with two components",
         [](FunctionSpec& s) {
             // The biases would be refused too, as they belong to deceptive compositions, but the
             // component count is checked first.
             s.components.push_back(basic(Id::Sphere));
             s.composition.biases = {0, 1};
         },
         "no composition requires exactly one component"},
        {"biases without DPM",
         [](FunctionSpec& s) {
             s.composition.kind = Composition::CpmMax;
             s.composition.biases = {0};
         },
         "composition biases are only valid for DPM compositions"},
        {"centres without DPM",
         [](FunctionSpec& s) {
             s.composition.kind = Composition::CpmMax;
             s.composition.centers = {{0, 0, 0}};
         },
         "composition centers are only valid for DPM compositions"},
        {"DPM bias count",
         [](FunctionSpec& s) {
             s = deceptive_spec(3);
             s.composition.biases = {0, 1};
         },
         "DPM composition bias/component size mismatch"},
        {"composition kind", [](FunctionSpec& s) { s.composition.kind = static_cast<Composition>(13); },
         "unhandled composition kind", &logic},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh specification for each row keeps one row's edits out of the next.
        FunctionSpec spec = sphere_spec();
        c.call(spec);
        // The braces matter: with parentheses the statement would declare a new variable named
        // spec instead of building from the captured one. The expected type is passed as a value
        // because it differs by row.
        expect_error([&] { BenchmarkFunction{spec}; }, *c.type, c.message);
    }
}

// A recorded matrix reads back as it was drawn; a recorded matrix changed by hand is checked in full.
TEST(SpecResolution, RecordedMatricesAreCheckedOnceChanged) {
    // Class template deduction gives both pairs a const char pointer although the literals differ
    // in length, so the braced list has a single element type.
    for (const auto& [kind, message] : {std::pair{Kind::Rotation, "rotation transform matrix must be orthogonal"},
                                        std::pair{Kind::Affine, "affine transform matrix must be nonsingular"}}) {
        SCOPED_TRACE(message);
        FunctionSpec spec = function_spec(3, Composition::None, {basic(Id::Sphere, kind, 5)});
        // The resolved specification carries the drawn matrix. It is copied here, so it outlives
        // the temporary function and can be edited.
        FunctionSpec recorded = BenchmarkFunction(spec).spec();
        // Shows that the untouched matrix is accepted, so the failure below comes from the edit.
        EXPECT_NO_THROW(BenchmarkFunction{recorded});
        auto& matrix = recorded.components[0].coordinate_transform.matrix;
        if (kind == Kind::Rotation) {
            // The squared length of the first row changes by its old entry plus 0.25. If that
            // entry happened to be -0.25 the length would survive, but the row would no longer be
            // perpendicular to the others, so orthogonality breaks for whatever matrix was drawn.
            matrix[0][0] += 0.5;
        } else {
            // Two equal rows make the determinant zero whatever was drawn.
            matrix[1] = matrix[0];
        }
        expect_error([&recorded] { BenchmarkFunction{recorded}; }, typeid(std::invalid_argument), message);
    }
}

TEST(SpecResolution, FixesTheBoxAndCompletesTheOptimumFromTheSeed) {
    // With no bounds given, each coordinate gets the range from -100 to 100.
    const Domain default_box(3, -100.0, 100.0);
    const BenchmarkFunction drawn(sphere_spec());
    EXPECT_EQ(drawn.domain().lower, default_box.lower);
    EXPECT_EQ(drawn.domain().upper, default_box.upper);
    // The comparison is exact: the same seed, stream and box must reproduce the optimum bit for
    // bit.
    EXPECT_EQ(drawn.get_xopt(), detail::complete_prefix_stable_point(11, optimum_stream, {}, default_box, 0.8));

    FunctionSpec spec = sphere_spec();
    // Coordinate 1 has equal bounds, which is allowed because a lower bound is refused just when
    // it exceeds the upper one.
    spec.domain = {3, {-1.0, 2.0, -50.0}, {1.0, 2.0, 10.0}};
    spec.assigned_xopt = {0.25};
    const BenchmarkFunction prefixed(spec);
    Domain box;
    box.lower = spec.domain.lower_bound;
    box.upper = spec.domain.upper_bound;
    EXPECT_EQ(prefixed.domain().lower, box.lower);
    EXPECT_EQ(prefixed.domain().upper, box.upper);
    // The expected point is drawn with an empty prefix. Its entries 1 and 2 must still match the
    // prefixed function, so fixing leading coordinates must not shift the draws of later ones.
    const std::vector<double> expected = detail::complete_prefix_stable_point(11, optimum_stream, {}, box, 0.8);
    EXPECT_EQ(prefixed.get_xopt(), (std::vector<double>{0.25, expected[1], expected[2]}));
    // A range from 2 to 2 leaves a single possible value.
    EXPECT_EQ(prefixed.get_xopt()[1], 2.0);
}

// In a common-point composition the components share the function's optimum, each expressed in its
// own transform's coordinates. The first two components give no prefix; the other three give one
// that agrees.
TEST(SpecResolution, PlacesCommonPointComponentOptima) {
    FunctionSpec spec = function_spec(
        3, Composition::CpmWeightedSum,
        {basic(Id::Sphere, Kind::Rotation, 4), subspace(Id::Ackley, {2, 0}, 5), basic(Id::Step, Kind::Affine, 7),
         basic(Id::Step, Kind::None, 7), subspace(Id::Sphere, {2, 0}, 8)});
    spec.domain.lower_bound = {-1.0, -2.0, -3.0};
    spec.domain.upper_bound = {1.0, 2.0, 3.0};
    spec.assigned_xopt = {0.5, 1.0, 2.0};
    spec.components[2].coordinate_transform.assigned_xopt = {0.5};
    spec.components[3].coordinate_transform.assigned_xopt = {0.5, 1.0, 2.0};
    // Indices {2, 0} reorder the point, so this component's optimum is (x[2], x[0]), or (2, 0.5).
    // Its prefix is read in that order: 2 matches x[2], and 0.5 is then filled in from x[0].
    spec.components[4].coordinate_transform.assigned_xopt = {2.0};
    const BenchmarkFunction function(spec);
    const std::vector<double>& x = function.get_xopt();
    const auto& components = function.spec().components;

    EXPECT_EQ(components[0].coordinate_transform.assigned_xopt, x);
    // The order of the selected indices is kept, not sorted.
    EXPECT_EQ(components[1].coordinate_transform.assigned_xopt, (std::vector<double>{x[2], x[0]}));
    EXPECT_EQ(components[1].coordinate_transform.output_dimension, 2);
    // Every component has the function's optimum: a prefix that agrees with it is completed from it.
    EXPECT_EQ(components[2].coordinate_transform.assigned_xopt, x);
    EXPECT_EQ(components[3].coordinate_transform.assigned_xopt, x);
    EXPECT_EQ(components[4].coordinate_transform.assigned_xopt, (std::vector<double>{x[2], x[0]}));
    // The call takes a list of points and returns one value for each. At the shared optimum the
    // result must equal the optimum value exactly, with no tolerance.
    EXPECT_EQ(function({x}), std::vector<double>{function.get_fopt()});

    // One that disagrees would make the reported optimum something other than the minimum.
    for (const std::size_t i : {2, 3, 4}) {
        SCOPED_TRACE(i);
        FunctionSpec elsewhere = spec;
        // One differing entry is enough for a conflict: 0.25 is compared with 0.5 for components 2
        // and 3, and with 2 for component 4, whose first coordinate is x[2].
        elsewhere.components[i].coordinate_transform.assigned_xopt = {0.25};
        expect_error<std::invalid_argument>([&elsewhere] { BenchmarkFunction{elsewhere}; },
                                            "coordinate transform assigned_xopt conflicts with the function's "
                                            "assigned_xopt");
    }
}

// Each component of a deceptive composition has its own centre. The first is the optimum, the
// others are generated, and a component's prefix overwrites the centre coordinates it covers.
TEST(SpecResolution, GeneratesDeceptiveCentresAndMovesThemWithComponentPrefixes) {
    FunctionSpec spec = deceptive_spec(4);
    spec.components[2].coordinate_transform.assigned_xopt = {7.0};
    // The transform selects coordinate 2 alone, so the prefix -6 lands in the third entry of the
    // centre, not the first.
    spec.components[3] = subspace(Id::Step, {2}, 9);
    spec.components[3].coordinate_transform.assigned_xopt = {-6.0};
    const BenchmarkFunction function(spec);
    const std::vector<double>& x = function.get_xopt();
    const auto& centers = function.spec().composition.centers;
    // Three centres are enough for four components because the first takes the optimum. The
    // generated index therefore runs one behind the component index.
    const auto generated = detail::prefix_stable_latin_hypercube_centers(11, center_stream, function.domain(), 3, 0.8);

    // Stops here on a wrong count, because the lines below index up to 3.
    ASSERT_EQ(centers.size(), 4U);
    EXPECT_EQ(centers[0], x);
    EXPECT_EQ(centers[1], generated[0]);
    // The prefix replaces coordinate 0 with 7, and the other two keep their generated values.
    EXPECT_EQ(centers[2], (std::vector<double>{7.0, generated[1][1], generated[1][2]}));
    EXPECT_EQ(centers[3], (std::vector<double>{generated[2][0], generated[2][1], -6.0}));
    const auto& components = function.spec().components;
    EXPECT_EQ(components[0].coordinate_transform.assigned_xopt, x);
    EXPECT_EQ(components[1].coordinate_transform.assigned_xopt, centers[1]);
    EXPECT_EQ(components[2].coordinate_transform.assigned_xopt, centers[2]);
    // The component stores its optimum in its own coordinates, which here is the single selected
    // entry of the centre.
    EXPECT_EQ(components[3].coordinate_transform.assigned_xopt, std::vector<double>{-6.0});

    // Given centres are kept; the global component's prefix must agree with the first.
    spec = deceptive_spec(2);
    spec.assigned_xopt = {1.0, 2.0, 3.0};
    spec.composition.centers = {{1.0, 2.0, 3.0}, {4.0, 5.0, 6.0}};
    // The two given entries match the first centre (1, 2, 3), so the prefix is completed with 3
    // and not refused.
    spec.components[0].coordinate_transform.assigned_xopt = {1.0, 2.0};
    const BenchmarkFunction given(spec);
    EXPECT_EQ(given.spec().composition.centers, spec.composition.centers);
    EXPECT_EQ(given.spec().components[0].coordinate_transform.assigned_xopt, spec.composition.centers[0]);
}

// Building applies the same filling and cutting to composition parameters that
// canonical_parameters does when called directly, and the result is what spec() reports.
TEST(SpecResolution, PutsParametersIntoCanonicalForm) {
    struct Case {
        Composition kind;
        std::vector<double> given, expected;
    };
    const std::vector<Case> cases{
        {Composition::CpmPowerMean, {}, {2.0}},
        {Composition::CpmLevelWell, {0.5}, {0.5, 1.0}},
        {Composition::CpmWeightedSum, {5.0, 1.0}, {}},
        {Composition::CpmMax, {3.0}, {}},
        {Composition::DpmBgSoftmax, {0.1, 2.0, 0.3, 9.0}, {0.1, 2.0, 0.3}},
    };
    for (const Case& c : cases) {
        // The trace shows the kind's number, with 2 standing for CpmPowerMean.
        SCOPED_TRACE(static_cast<int>(c.kind));
        FunctionSpec spec = function_spec(2, c.kind, {basic(Id::Sphere), basic(Id::Step, Kind::Rotation)});
        spec.composition.parameters = c.given;
        EXPECT_EQ(BenchmarkFunction(spec).spec().composition.parameters, c.expected);
    }
    // Value transform parameters are treated alike for each component: {2} is filled to {2, 1},
    // {2, 3, 4} is cut to {2, 3}, and the 5 given to no transform is dropped.
    FunctionSpec spec = function_spec(2, Composition::CpmMax,
                                      {basic(Id::Sphere, Kind::None, 0, Value::Power, {2.0}),
                                       basic(Id::Sphere, Kind::None, 0, Value::Power, {2.0, 3.0, 4.0}),
                                       basic(Id::Sphere, Kind::None, 0, Value::None, {5.0})});
    // Coordinate transform parameters are the exception. They come back exactly as given, even
    // though this component has no coordinate transform.
    spec.components[0].coordinate_transform.parameters = {8.0, 9.0};
    const BenchmarkFunction function(spec);
    EXPECT_EQ(function.spec().components[0].value_transform.parameters, (std::vector<double>{2.0, 1.0}));
    EXPECT_EQ(function.spec().components[1].value_transform.parameters, (std::vector<double>{2.0, 3.0}));
    EXPECT_TRUE(function.spec().components[2].value_transform.parameters.empty());
    EXPECT_EQ(function.spec().components[0].coordinate_transform.parameters, (std::vector<double>{8.0, 9.0}));
}

TEST(SpecResolution, NestedOptimumValueWithinToleranceIsAccepted) {
    FunctionSpec inner = sphere_spec();
    inner.assigned_fopt = 1e-13;
    const BenchmarkFunction function(function_spec(3, Composition::None, {nested(inner)}));
    // The accepted value is kept as it was given, not rounded to zero.
    EXPECT_EQ(function.spec().components[0].composed_function->assigned_fopt, 1e-13);
}

}  // namespace
}  // namespace Tolvarine
