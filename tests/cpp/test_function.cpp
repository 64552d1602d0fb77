#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "spec/function_build.hpp"
#include "test_support.hpp"
#include "tolvarine/spec.hpp"

namespace Tolvarine {
namespace {

using test_support::expect_error;
using test_support::inf;
using test_support::nan;

using Points = std::vector<std::vector<double>>;
using Kind = CoordinateTransformKind;
using Value = ValueTransformKind;
using Composition = CompositionKind;
using Id = BasicFunctionId;

constexpr std::uint64_t optimum_stream = 11360573247703ULL;
constexpr std::uint64_t center_stream = 58466598437ULL;
constexpr std::uint64_t component_scale_stream = 825959500318ULL;
constexpr std::uint64_t function_scale_stream = 28913097342701ULL;

ComponentSpec basic(Id id, Kind kind = Kind::None, std::uint64_t transform_seed = 0, Value value = Value::None,
                    std::vector<double> value_parameters = {}) {
    ComponentSpec component;
    component.base_function = id;
    component.coordinate_transform.kind = kind;
    component.coordinate_transform.seed = transform_seed;
    component.value_transform.kind = value;
    component.value_transform.parameters = std::move(value_parameters);
    return component;
}

ComponentSpec subspace(Id id, std::vector<int> selected, std::uint64_t transform_seed = 0) {
    ComponentSpec component = basic(id, Kind::SubspaceRotation, transform_seed);
    component.coordinate_transform.selected_indices = std::move(selected);
    return component;
}

FunctionSpec function_spec(int dimension, Composition kind, std::vector<ComponentSpec> components,
                           std::uint64_t seed = 11) {
    FunctionSpec spec;
    spec.dimension = dimension;
    spec.composition.kind = kind;
    spec.components = std::move(components);
    spec.seed = seed;
    return spec;
}

ComponentSpec nested(FunctionSpec spec, Kind kind = Kind::None, std::uint64_t transform_seed = 0) {
    ComponentSpec component;
    component.composed_function = std::make_shared<FunctionSpec>(std::move(spec));
    component.coordinate_transform.kind = kind;
    component.coordinate_transform.seed = transform_seed;
    return component;
}

FunctionSpec sphere_spec() {
    return function_spec(3, Composition::None, {basic(Id::Sphere)});
}

void expect_same_spec(const FunctionSpec& a, const FunctionSpec& b) {
    EXPECT_EQ(a.dimension, b.dimension);
    EXPECT_EQ(a.domain.dimension, b.domain.dimension);
    EXPECT_EQ(a.domain.lower_bound, b.domain.lower_bound);
    EXPECT_EQ(a.domain.upper_bound, b.domain.upper_bound);
    EXPECT_EQ(a.composition.kind, b.composition.kind);
    EXPECT_EQ(a.composition.parameters, b.composition.parameters);
    EXPECT_EQ(a.composition.biases, b.composition.biases);
    EXPECT_EQ(a.composition.centers, b.composition.centers);
    EXPECT_EQ(a.assigned_xopt, b.assigned_xopt);
    EXPECT_EQ(a.assigned_fopt, b.assigned_fopt);
    EXPECT_EQ(a.scale_factor, b.scale_factor);
    EXPECT_EQ(a.seed, b.seed);
    EXPECT_EQ(a.label, b.label);
    EXPECT_EQ(a.metadata, b.metadata);
    ASSERT_EQ(a.components.size(), b.components.size());
    for (std::size_t i = 0; i < a.components.size(); ++i) {
        SCOPED_TRACE("component " + std::to_string(i));
        const ComponentSpec& x = a.components[i];
        const ComponentSpec& y = b.components[i];
        EXPECT_EQ(x.base_function, y.base_function);
        ASSERT_EQ(x.composed_function != nullptr, y.composed_function != nullptr);
        if (x.composed_function) {
            expect_same_spec(*x.composed_function, *y.composed_function);
        }
        const CoordinateTransformSpec& s = x.coordinate_transform;
        const CoordinateTransformSpec& t = y.coordinate_transform;
        EXPECT_EQ(s.kind, t.kind);
        EXPECT_EQ(s.input_dimension, t.input_dimension);
        EXPECT_EQ(s.output_dimension, t.output_dimension);
        EXPECT_EQ(s.assigned_xopt, t.assigned_xopt);
        EXPECT_EQ(s.selected_indices, t.selected_indices);
        EXPECT_EQ(s.parameters, t.parameters);
        EXPECT_EQ(s.matrix, t.matrix);
        EXPECT_EQ(s.seed, t.seed);
        EXPECT_EQ(x.value_transform.kind, y.value_transform.kind);
        EXPECT_EQ(x.value_transform.parameters, y.value_transform.parameters);
        EXPECT_EQ(x.scale_factor, y.scale_factor);
        EXPECT_EQ(x.seed, y.seed);
    }
}

// The optimum, points spread over the box and beyond it, points next to the optimum and a huge point.
Points probe_points(const BenchmarkFunction& function) {
    const Domain& box = function.domain();
    const std::vector<double>& xopt = function.get_xopt();
    detail::Generator generator(detail::mix_seed(99));
    Points points{xopt};
    for (int i = 0; i < 48; ++i) {
        const double stretch = i < 32 ? 1.0 : 40.0;
        std::vector<double> x(xopt.size());
        for (std::size_t j = 0; j < x.size(); ++j) {
            const double middle = (box.lower[j] + box.upper[j]) * 0.5;
            x[j] = middle + (detail::uniform01(generator) - 0.5) * (box.upper[j] - box.lower[j]) * stretch;
        }
        points.push_back(std::move(x));
    }
    for (const double step : {1e-9, -1e-6, 1e-3}) {
        std::vector<double> x = xopt;
        x[0] += step;
        points.push_back(std::move(x));
    }
    points.emplace_back(xopt.size(), 1e200);
    return points;
}

// ---------------------------------------------------------------------------------------------------------------
// The function object: value mapping, labels, component types, accessors.

TEST(BenchmarkFunctionObject, FinalValueMappingClampsIntoTheValueRange) {
    struct Case {
        double raw, scale, fopt, expected;
    };
    const std::vector<Case> cases{
        {inf, 1.0, 0.0, 1e300},
        {nan, 1.0, -5.0, 1e300},
        {5.0, 2.0, -3.0, 7.0},
        {0.0, 3.0, 100.0, 100.0},
        {1e300, 2.0, 0.0, 1e300},
        {1e308, 1e10, -1.0, 1e300},
        {1.0, 1.0, 2e300, 1e300},
        {0.0, 1.0, -2e300, -1e300},
        {1e300, 1.0, 1e300, 1e300},
        // A raw value below the optimum's 0 comes only from rounding; it must not undercut fopt.
        {-5.5511151231257827e-17, 1e5, 0.3, 0.3},
        {-3e300, 1.0, 1e290, 1e290},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.raw) + " " + std::to_string(c.scale) + " " + std::to_string(c.fopt));
        EXPECT_EQ(detail::final_function_value(c.raw, c.scale, c.fopt), c.expected);
    }
}

TEST(BenchmarkFunctionObject, ClassLabelJoinsClassTextsAndBaseNames) {
    struct Case {
        CompositionClass composition;
        ValueTransformClass value;
        CoordinateTransformClass coordinate;
        std::vector<Id> ids;
        std::string expected;
    };
    const std::vector<Case> cases{
        {CompositionClass::CpmWeightedSum,
         ValueTransformClass::None,
         CoordinateTransformClass::Rotation,
         {Id::Sphere, Id::Rastrigin},
         "C=CPM-SUM;P=NONE;T=ROT;G=Sphere+Rastrigin"},
        {CompositionClass::DpmBgSoftmax,
         ValueTransformClass::Mixed,
         CoordinateTransformClass::Mixed,
         {Id::HGBat},
         "C=DPM-BGSOFTMAX;P=MIXED;T=MIXED;G=HGBat"},
        {CompositionClass::None,
         ValueTransformClass::NoisySmooth,
         static_cast<CoordinateTransformClass>(7),
         {},
         "C=NONE;P=NOISY;T=UNKNOWN;G="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        FunctionClass function_class;
        function_class.composition_class = c.composition;
        function_class.value_transform_class = c.value;
        function_class.coordinate_transform_class = c.coordinate;
        function_class.base_ids = c.ids;
        EXPECT_EQ(class_label(function_class), c.expected);
    }
    EXPECT_EQ(detail::join_base_ids({}), "");
    EXPECT_EQ(detail::join_base_ids({Id::StyblinskiTang, Id::Step, Id::Step}), "StyblinskiTang+Step+Step");
}

TEST(BenchmarkFunctionObject, ComponentTypesCountBasicAndNestedLevels) {
    const FunctionSpec flat = sphere_spec();
    const FunctionSpec one_deep = function_spec(3, Composition::None, {nested(flat)});
    struct Case {
        std::vector<ComponentSpec> components;
        std::string expected;
    };
    const std::vector<Case> cases{
        {{basic(Id::Sphere)}, "1 basic"},
        {{basic(Id::Sphere), nested(flat), basic(Id::Step), nested(flat), basic(Id::Ackley)},
         "3 basic, 2 level-1 nested"},
        {{nested(one_deep)}, "1 level-2 nested"},
        {{nested(one_deep), nested(flat), nested(one_deep)}, "1 level-1 nested, 2 level-2 nested"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(detail::component_types_text(c.components), c.expected);
    }
}

TEST(BenchmarkFunctionObject, SingleSphereHasItsOptimumValueAndDerivedStructure) {
    FunctionSpec spec = sphere_spec();
    spec.assigned_fopt = 100.0;
    const BenchmarkFunction function(spec);

    EXPECT_EQ(function.dimension(), 3);
    EXPECT_EQ(function.domain().lower, std::vector<double>(3, -100.0));
    EXPECT_EQ(function.domain().upper, std::vector<double>(3, 100.0));
    EXPECT_EQ(function.label(), "C=NONE;P=NONE;T=NONE;G=Sphere");
    EXPECT_EQ(&function.label(), &function.spec().label);
    EXPECT_EQ(&function.get_xopt(), &function.spec().assigned_xopt);
    EXPECT_EQ(function.component_types(), "1 basic");
    EXPECT_EQ(function.get_fopt(), 100.0);
    EXPECT_EQ(function({function.get_xopt()}), std::vector<double>{100.0});
    EXPECT_EQ(function.evaluate_scalar(function.get_xopt()), 100.0);
    EXPECT_TRUE(function(Points{}).empty());

    const FunctionSpec& resolved = function.spec();
    const ComponentSpec& component = resolved.components[0];
    EXPECT_EQ(resolved.assigned_xopt.size(), 3U);
    EXPECT_EQ(component.coordinate_transform.input_dimension, 3);
    EXPECT_EQ(component.coordinate_transform.output_dimension, 3);
    EXPECT_EQ(component.coordinate_transform.assigned_xopt, resolved.assigned_xopt);
    EXPECT_EQ(component.coordinate_transform.matrix,
              (std::vector<std::vector<double>>{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}));
    ASSERT_TRUE(component.scale_factor.has_value());
    ASSERT_TRUE(resolved.scale_factor.has_value());
    EXPECT_EQ(*resolved.scale_factor, function.scale_factor());
    EXPECT_TRUE(resolved.composition.parameters.empty());
    EXPECT_EQ(resolved.domain.dimension, 0);
    EXPECT_TRUE(resolved.domain.lower_bound.empty());
}

TEST(BenchmarkFunctionObject, PointOfWrongLengthFailsTheWholeCall) {
    const BenchmarkFunction function(sphere_spec());
    const std::string message = "benchmark function input dimension mismatch";
    expect_error([&] { function({function.get_xopt(), {1.0, 2.0}}); }, typeid(std::invalid_argument), message);
    expect_error([&] { function.evaluate_scalar({1.0, 2.0, 3.0, 4.0}); }, typeid(std::invalid_argument), message);
}

TEST(BenchmarkFunctionObject, MovedFromFunctionThrowsBadFunctionCall) {
    BenchmarkFunction function(sphere_spec());
    const BenchmarkFunction moved = std::move(function);
    EXPECT_EQ(moved.evaluate_scalar(moved.get_xopt()), 0.0);
    EXPECT_THROW(function({{0.0, 0.0, 0.0}}), std::bad_function_call);  // NOLINT(bugprone-use-after-move)
    EXPECT_THROW(function.evaluate_scalar({0.0, 0.0, 0.0}), std::bad_function_call);
}

// ---------------------------------------------------------------------------------------------------------------
// Resolution.

struct ErrorCase {
    std::string name;
    std::function<void(FunctionSpec&)> edit;
    const std::type_info& type;
    std::string message;
};

FunctionSpec deceptive_spec(int components) {
    std::vector<ComponentSpec> list;
    for (int i = 0; i < components; ++i) {
        list.push_back(basic(i % 2 == 0 ? Id::Sphere : Id::Rastrigin, Kind::Rotation, 30 + i));
    }
    return function_spec(3, Composition::DpmSoftmax, std::move(list));
}

TEST(SpecResolution, RejectsInvalidSpecificationsWithTheFirstFailingCheck) {
    const auto& invalid = typeid(std::invalid_argument);
    const auto& logic = typeid(std::logic_error);
    const std::vector<ErrorCase> cases{
        {"default spec", [](FunctionSpec& s) { s = FunctionSpec{}; }, invalid, "function dimension must be positive"},
        {"dimension beyond the limit", [](FunctionSpec& s) { s.dimension = 100001; }, invalid,
         "function dimension must not exceed 100000"},
        {"dimension before components",
         [](FunctionSpec& s) {
             s.dimension = -1;
             s.components.clear();
         },
         invalid, "function dimension must be positive"},
        {"domain dimension", [](FunctionSpec& s) { s.domain.dimension = 2; }, invalid,
         "domain dimension must match function dimension"},
        {"only lower bound",
         [](FunctionSpec& s) {
             s.domain.lower_bound = {0, 0, 0};
         },
         invalid, "upper bound dimension mismatch"},
        {"short lower bound",
         [](FunctionSpec& s) {
             s.domain.lower_bound = {0, 0};
             s.domain.upper_bound = {1, 1};
         },
         invalid, "lower bound dimension mismatch"},
        {"first coordinate decides",
         [](FunctionSpec& s) {
             s.domain.lower_bound = {0, nan, 0};
             s.domain.upper_bound = {-1, inf, 1};
         },
         invalid, "domain lower bound must not exceed upper bound"},
        {"lower bound infinite",
         [](FunctionSpec& s) {
             s.domain.lower_bound = {0, -inf, 0};
             s.domain.upper_bound = {1, 1, 1};
         },
         invalid, "domain lower bounds must be finite"},
        {"upper bound infinite before order",
         [](FunctionSpec& s) {
             s.domain.lower_bound = {0, 5, 0};
             s.domain.upper_bound = {1, inf, 1};
         },
         invalid, "domain upper bounds must be finite"},
        {"lower above upper, before components",
         [](FunctionSpec& s) {
             s.domain.lower_bound = {0, 2, 0};
             s.domain.upper_bound = {1, 1, 1};
             s.components.clear();
         },
         invalid, "domain lower bound must not exceed upper bound"},
        {"no components", [](FunctionSpec& s) { s.components.clear(); }, invalid,
         "benchmark function needs at least one component"},
        {"fopt NaN",
         [](FunctionSpec& s) {
             s.assigned_fopt = nan;
             s.scale_factor = -1.0;
         },
         invalid, "assigned_fopt must be finite"},
        {"fopt beyond the value range", [](FunctionSpec& s) { s.assigned_fopt = -1e301; }, invalid,
         "assigned_fopt must be within [-1e300, 1e300]"},
        {"scale infinite", [](FunctionSpec& s) { s.scale_factor = inf; }, invalid, "scale_factor must be finite"},
        {"scale zero", [](FunctionSpec& s) { s.scale_factor = 0.0; }, invalid, "scale_factor must be positive"},
        {"component scale NaN", [](FunctionSpec& s) { s.components[0].scale_factor = nan; }, invalid,
         "component scale_factor must be finite"},
        {"component scale negative before optimum",
         [](FunctionSpec& s) {
             s.components[0].scale_factor = -2.0;
             s.assigned_xopt = {1, 2, 3, 4};
         },
         invalid, "component scale_factor must be positive"},
        {"optimum prefix too long",
         [](FunctionSpec& s) {
             s.assigned_xopt = {1, 2, 3, 4};
         },
         invalid, "coordinate prefix is longer than the domain dimension"},
        {"optimum infinite",
         [](FunctionSpec& s) {
             s.assigned_xopt = {1, inf};
         },
         invalid, "assigned_xopt entries must be finite"},
        {"optimum outside the box",
         [](FunctionSpec& s) {
             s.assigned_xopt = {1, 2, 100.5};
         },
         invalid, "assigned_xopt must lie inside the domain"},
        {"DPM centre count",
         [](FunctionSpec& s) {
             s = deceptive_spec(2);
             s.composition.centers = {{0, 0, 0}};
         },
         invalid, "DPM composition center/component size mismatch"},
        {"DPM centre dimension",
         [](FunctionSpec& s) {
             s = deceptive_spec(2);
             s.composition.centers = {{0, 0, 0}, {0, 0}};
         },
         invalid, "DPM composition center dimension mismatch"},
        {"base and nested",
         [](FunctionSpec& s) { s.components[0].composed_function = std::make_shared<FunctionSpec>(); }, invalid,
         "component must specify exactly one of base_function or composed_function"},
        {"neither base nor nested, before input dimension",
         [](FunctionSpec& s) {
             s.components[0].base_function.reset();
             s.components[0].coordinate_transform.input_dimension = 2;
         },
         invalid, "component must specify exactly one of base_function or composed_function"},
        {"transform output beyond the matrix limit", [](FunctionSpec& s) { s.dimension = 8193; }, invalid,
         "coordinate transform output_dimension must not exceed 8192"},
        {"rotation matrix not orthogonal",
         [](FunctionSpec& s) {
             s.components[0] = basic(Id::Sphere, Kind::Rotation);
             s.components[0].coordinate_transform.matrix = {{5, 0, 0}, {0, 5, 0}, {0, 0, 5}};
         },
         invalid, "rotation transform matrix must be orthogonal"},
        {"subspace matrix not orthogonal",
         [](FunctionSpec& s) {
             s.components[0] = subspace(Id::Sphere, {0, 2});
             s.components[0].coordinate_transform.matrix = {{1, 1}, {0, 1}};
         },
         invalid, "subspace rotation transform matrix must be orthogonal"},
        {"affine matrix singular",
         [](FunctionSpec& s) {
             s.components[0] = basic(Id::Sphere, Kind::Affine);
             s.components[0].coordinate_transform.matrix = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
         },
         invalid, "affine transform matrix must be nonsingular"},
        {"affine matrix of dependent rows",
         [](FunctionSpec& s) {
             s.components[0] = basic(Id::Sphere, Kind::Affine);
             s.components[0].coordinate_transform.matrix = {{1, 2, 3}, {2, 4, 6}, {0, 0, 1}};
         },
         invalid, "affine transform matrix must be nonsingular"},
        {"input dimension", [](FunctionSpec& s) { s.components[0].coordinate_transform.input_dimension = 2; }, invalid,
         "coordinate transform input_dimension must match function dimension"},
        {"subspace without indices", [](FunctionSpec& s) { s.components[0] = subspace(Id::Sphere, {}); }, invalid,
         "subspace rotation selected indices must not be empty"},
        {"subspace output dimension",
         [](FunctionSpec& s) {
             s.components[0] = subspace(Id::Sphere, {0, 1});
             s.components[0].coordinate_transform.output_dimension = 3;
         },
         invalid, "subspace rotation output_dimension must match selected_indices size"},
        {"full transform output dimension",
         [](FunctionSpec& s) { s.components[0].coordinate_transform.output_dimension = 2; }, invalid,
         "full coordinate transforms require input_dimension == output_dimension"},
        {"transform prefix too long",
         [](FunctionSpec& s) {
             s.components[0].coordinate_transform.assigned_xopt = {1, 2, 3, 4};
         },
         invalid, "coordinate transform assigned_xopt prefix is longer than the transform output dimension"},
        {"transform prefix NaN",
         [](FunctionSpec& s) {
             s.components[0].coordinate_transform.assigned_xopt = {1, nan};
         },
         invalid, "coordinate transform assigned_xopt entries must be finite"},
        {"subspace index beyond the point",
         [](FunctionSpec& s) {
             s.components[0] = subspace(Id::Sphere, {0, 3});
         },
         invalid, "subspace rotation assigned_xopt selected index out of range"},
        {"DPM first prefix conflicts",
         [](FunctionSpec& s) {
             s = deceptive_spec(3);
             s.assigned_xopt = {1.5};
             s.components[0].coordinate_transform.assigned_xopt = {1.25};
         },
         invalid, "DPM global component assigned_xopt prefix conflicts with resolved point"},
        {"DPM given centre not finite",
         [](FunctionSpec& s) {
             s = deceptive_spec(2);
             s.composition.centers = {{0, 0, 0}, {0, nan, 0}};
         },
         invalid, "coordinate transform assigned_xopt entries must be finite"},
        {"nested optimum value",
         [](FunctionSpec& s) {
             FunctionSpec inner = sphere_spec();
             inner.assigned_fopt = 1e-11;
             s.components = {nested(inner), basic(Id::Sphere)};
         },
         invalid, "composed component assigned_fopt must be zero"},
        {"nested dimension",
         [](FunctionSpec& s) {
             FunctionSpec inner = sphere_spec();
             inner.dimension = 2;
             s.components[0] = nested(inner);
         },
         invalid, "composed component dimension must match coordinate transform output dimension"},
        {"none with two components",
         [](FunctionSpec& s) {
             s.components.push_back(basic(Id::Sphere));
             s.composition.biases = {0, 1};
         },
         invalid, "no composition requires exactly one component"},
        {"biases without DPM",
         [](FunctionSpec& s) {
             s.composition.kind = Composition::CpmMax;
             s.composition.biases = {0};
         },
         invalid, "composition biases are only valid for DPM compositions"},
        {"centres without DPM",
         [](FunctionSpec& s) {
             s.composition.kind = Composition::CpmMax;
             s.composition.centers = {{0, 0, 0}};
         },
         invalid, "composition centers are only valid for DPM compositions"},
        {"DPM bias count",
         [](FunctionSpec& s) {
             s = deceptive_spec(3);
             s.composition.biases = {0, 1};
         },
         invalid, "DPM composition bias/component size mismatch"},
        {"composition kind", [](FunctionSpec& s) { s.composition.kind = static_cast<Composition>(13); }, logic,
         "unhandled composition kind"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        FunctionSpec spec = sphere_spec();
        c.edit(spec);
        expect_error([&] { BenchmarkFunction{spec}; }, c.type, c.message);
    }
}

// A recorded matrix reads back as it was drawn; a recorded matrix changed by hand is checked in full.
TEST(SpecResolution, RecordedMatricesAreCheckedOnceChanged) {
    for (const auto& [kind, message] : {std::pair{Kind::Rotation, "rotation transform matrix must be orthogonal"},
                                        std::pair{Kind::Affine, "affine transform matrix must be nonsingular"}}) {
        SCOPED_TRACE(message);
        FunctionSpec spec = function_spec(3, Composition::None, {basic(Id::Sphere, kind, 5)});
        FunctionSpec recorded = BenchmarkFunction(spec).spec();
        EXPECT_NO_THROW(BenchmarkFunction{recorded});
        auto& matrix = recorded.components[0].coordinate_transform.matrix;
        if (kind == Kind::Rotation) {
            matrix[0][0] += 0.5;
        } else {
            matrix[1] = matrix[0];
        }
        expect_error([&recorded] { BenchmarkFunction{recorded}; }, typeid(std::invalid_argument), message);
    }
}

TEST(SpecResolution, FixesTheBoxAndCompletesTheOptimumFromTheSeed) {
    const Domain default_box(3, -100.0, 100.0);
    const BenchmarkFunction drawn(sphere_spec());
    EXPECT_EQ(drawn.domain().lower, default_box.lower);
    EXPECT_EQ(drawn.domain().upper, default_box.upper);
    EXPECT_EQ(drawn.get_xopt(), detail::complete_prefix_stable_point(11, optimum_stream, {}, default_box, 0.8));

    FunctionSpec spec = sphere_spec();
    spec.domain = {3, {-1.0, 2.0, -50.0}, {1.0, 2.0, 10.0}};
    spec.assigned_xopt = {0.25};
    const BenchmarkFunction prefixed(spec);
    Domain box;
    box.lower = spec.domain.lower_bound;
    box.upper = spec.domain.upper_bound;
    EXPECT_EQ(prefixed.domain().lower, box.lower);
    EXPECT_EQ(prefixed.domain().upper, box.upper);
    const std::vector<double> expected = detail::complete_prefix_stable_point(11, optimum_stream, {}, box, 0.8);
    EXPECT_EQ(prefixed.get_xopt(), (std::vector<double>{0.25, expected[1], expected[2]}));
    EXPECT_EQ(prefixed.get_xopt()[1], 2.0);
}

TEST(SpecResolution, PlacesCommonPointComponentOptima) {
    FunctionSpec spec = function_spec(
        3, Composition::CpmWeightedSum,
        {basic(Id::Sphere, Kind::Rotation, 4), subspace(Id::Ackley, {2, 0}, 5), basic(Id::Step, Kind::Affine, 7),
         basic(Id::Step, Kind::None, 7), subspace(Id::Sphere, {2, 0}, 8)});
    spec.domain.lower_bound = {-1.0, -2.0, -3.0};
    spec.domain.upper_bound = {1.0, 2.0, 3.0};
    spec.components[2].coordinate_transform.assigned_xopt = {0.5};
    spec.components[3].coordinate_transform.assigned_xopt = {0.5};
    spec.components[3].seed = 7;
    spec.components[3].coordinate_transform.seed = 1234;
    spec.components[4].coordinate_transform.assigned_xopt = {0.5};
    const BenchmarkFunction function(spec);
    const std::vector<double>& x = function.get_xopt();
    const auto& components = function.spec().components;

    Domain selected;
    selected.lower = {-3.0, -1.0};
    selected.upper = {3.0, 1.0};
    EXPECT_EQ(components[0].coordinate_transform.assigned_xopt, x);
    EXPECT_EQ(components[1].coordinate_transform.assigned_xopt, (std::vector<double>{x[2], x[0]}));
    EXPECT_EQ(components[1].coordinate_transform.output_dimension, 2);
    // A prefix gives a component its own optimum, drawn from the component seed or else the transform seed.
    const std::vector<double> own =
        detail::complete_prefix_stable_point(7, optimum_stream, {0.5}, function.domain(), 0.8);
    EXPECT_EQ(components[2].coordinate_transform.assigned_xopt, own);
    EXPECT_EQ(components[3].coordinate_transform.assigned_xopt, own);
    EXPECT_EQ(components[4].coordinate_transform.assigned_xopt,
              detail::complete_prefix_stable_point(8, optimum_stream, {0.5}, selected, 0.8));
}

TEST(SpecResolution, GeneratesDeceptiveCentresAndMovesThemWithComponentPrefixes) {
    FunctionSpec spec = deceptive_spec(4);
    spec.components[2].coordinate_transform.assigned_xopt = {7.0};
    spec.components[3] = subspace(Id::Step, {2}, 9);
    spec.components[3].coordinate_transform.assigned_xopt = {-6.0};
    const BenchmarkFunction function(spec);
    const std::vector<double>& x = function.get_xopt();
    const auto& centers = function.spec().composition.centers;
    const auto generated = detail::prefix_stable_latin_hypercube_centers(11, center_stream, function.domain(), 3, 0.8);

    ASSERT_EQ(centers.size(), 4U);
    EXPECT_EQ(centers[0], x);
    EXPECT_EQ(centers[1], generated[0]);
    EXPECT_EQ(centers[2], (std::vector<double>{7.0, generated[1][1], generated[1][2]}));
    EXPECT_EQ(centers[3], (std::vector<double>{generated[2][0], generated[2][1], -6.0}));
    const auto& components = function.spec().components;
    EXPECT_EQ(components[0].coordinate_transform.assigned_xopt, x);
    EXPECT_EQ(components[1].coordinate_transform.assigned_xopt, centers[1]);
    EXPECT_EQ(components[2].coordinate_transform.assigned_xopt, centers[2]);
    EXPECT_EQ(components[3].coordinate_transform.assigned_xopt, std::vector<double>{-6.0});

    // Given centres are kept; the global component's prefix must agree with the first.
    spec = deceptive_spec(2);
    spec.composition.centers = {{1.0, 2.0, 3.0}, {4.0, 5.0, 6.0}};
    spec.components[0].coordinate_transform.assigned_xopt = {1.0, 2.0};
    const BenchmarkFunction given(spec);
    EXPECT_EQ(given.spec().composition.centers, spec.composition.centers);
    EXPECT_EQ(given.spec().components[0].coordinate_transform.assigned_xopt, spec.composition.centers[0]);
}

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
        SCOPED_TRACE(static_cast<int>(c.kind));
        FunctionSpec spec = function_spec(2, c.kind, {basic(Id::Sphere), basic(Id::Step, Kind::Rotation)});
        spec.composition.parameters = c.given;
        EXPECT_EQ(BenchmarkFunction(spec).spec().composition.parameters, c.expected);
    }
    FunctionSpec spec = function_spec(2, Composition::CpmMax,
                                      {basic(Id::Sphere, Kind::None, 0, Value::Power, {2.0}),
                                       basic(Id::Sphere, Kind::None, 0, Value::Power, {2.0, 3.0, 4.0}),
                                       basic(Id::Sphere, Kind::None, 0, Value::None, {5.0})});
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
    EXPECT_EQ(function.spec().components[0].composed_function->assigned_fopt, 1e-13);
}

// ---------------------------------------------------------------------------------------------------------------
// Construction.

TEST(FunctionConstruction, ErrorsOfTheBuildingBlocksPassThrough) {
    const auto& invalid = typeid(std::invalid_argument);
    const auto& logic = typeid(std::logic_error);
    const std::vector<ErrorCase> cases{
        {"value transform parameter",
         [](FunctionSpec& s) { s.components[0] = basic(Id::Sphere, Kind::None, 0, Value::Power, {-1.0}); }, invalid,
         "power transform alpha must be positive"},
        {"matrix shape",
         [](FunctionSpec& s) {
             s.components[0] = basic(Id::Sphere, Kind::Rotation);
             s.components[0].coordinate_transform.matrix = {{1, 0}, {0, 1}};
         },
         invalid, "rotation transform matrix row count mismatch"},
        {"repeated subspace index",
         [](FunctionSpec& s) {
             s.components[0] = subspace(Id::Sphere, {1, 1});
         },
         invalid, "subspace rotation selected indices must be unique"},
        {"first bias",
         [](FunctionSpec& s) {
             s = deceptive_spec(2);
             s.composition.biases = {0.5, 1.0};
         },
         invalid, "first DPM bias must be zero"},
        {"composition parameter",
         [](FunctionSpec& s) {
             s.composition.kind = Composition::CpmCvar;
             s.composition.parameters = {0.0};
         },
         invalid, "CVaR quantile must be in (0, 1]"},
        {"nested specification",
         [](FunctionSpec& s) {
             FunctionSpec inner = sphere_spec();
             inner.components.clear();
             s.components[0] = nested(inner);
         },
         invalid, "benchmark function needs at least one component"},
        {"value transform kind", [](FunctionSpec& s) { s.components[0].value_transform.kind = static_cast<Value>(11); },
         logic, "unhandled value transform kind"},
        {"coordinate transform kind",
         [](FunctionSpec& s) { s.components[0].coordinate_transform.kind = static_cast<Kind>(4); }, logic,
         "unhandled coordinate transform kind"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        FunctionSpec spec = sphere_spec();
        c.edit(spec);
        expect_error([&] { BenchmarkFunction{spec}; }, c.type, c.message);
    }
}

FunctionSpec nesting_chain(int levels) {
    FunctionSpec spec = function_spec(1, Composition::None, {basic(Id::Sphere)});
    for (int level = 0; level < levels; ++level) {
        spec = function_spec(1, Composition::None, {nested(spec)}, static_cast<std::uint64_t>(level));
    }
    return spec;
}

TEST(FunctionConstruction, NestingIsLimitedTo64Levels) {
    const BenchmarkFunction deepest(nesting_chain(64));
    EXPECT_EQ(deepest.component_types(), "1 level-64 nested");
    EXPECT_EQ(deepest.evaluate_scalar(deepest.get_xopt()), 0.0);
    for (const int levels : {65, 1000}) {
        SCOPED_TRACE(levels);
        const FunctionSpec spec = nesting_chain(levels);
        expect_error([&] { BenchmarkFunction{spec}; }, typeid(std::invalid_argument),
                     "function spec nesting is too deep");
    }
}

TEST(FunctionConstruction, RecordsEveryDerivedValue) {
    FunctionSpec inner = function_spec(2, Composition::CpmWeightedSum,
                                       {basic(Id::Rastrigin, Kind::Affine, 3), basic(Id::Sphere, Kind::None)});
    FunctionSpec spec = function_spec(3, Composition::CpmMax,
                                      {basic(Id::Sphere, Kind::Rotation, 21), subspace(Id::Step, {2, 1}, 22),
                                       nested(inner, Kind::SubspaceRotation, 23)});
    spec.components[1].scale_factor = 2.5;
    spec.components[2].coordinate_transform.selected_indices = {0, 2};
    spec.label = "given";
    const BenchmarkFunction function(spec);
    const FunctionSpec& resolved = function.spec();

    EXPECT_EQ(resolved.label, "given");
    EXPECT_EQ(resolved.components[1].scale_factor, 2.5);
    detail::Generator generator(detail::mix_seed(21));
    EXPECT_EQ(resolved.components[0].coordinate_transform.matrix, detail::random_rotation_matrix(generator, 3));
    EXPECT_EQ(resolved.components[1].coordinate_transform.matrix.size(), 2U);
    EXPECT_EQ(resolved.components[1].coordinate_transform.seed, 22U);
    EXPECT_EQ(function.component_types(), "2 basic, 1 level-1 nested");

    const FunctionSpec& child = *resolved.components[2].composed_function;
    EXPECT_NE(resolved.components[2].composed_function, spec.components[2].composed_function);
    EXPECT_EQ(child.label, "C=CPM-SUM;P=NONE;T=MIXED;G=Rastrigin+Sphere");
    EXPECT_TRUE(child.scale_factor.has_value());
    EXPECT_EQ(child.assigned_xopt.size(), 2U);
    EXPECT_EQ(child.components[1].coordinate_transform.matrix, (std::vector<std::vector<double>>{{1, 0}, {0, 1}}));
}

TEST(FunctionConstruction, ClassLabelFollowsTheComponents) {
    FunctionSpec inner = function_spec(2, Composition::CpmWeightedSum,
                                       {basic(Id::Ackley, Kind::Rotation), basic(Id::Rastrigin, Kind::Rotation)});
    struct Case {
        Composition kind;
        std::vector<ComponentSpec> components;
        std::string expected;
    };
    const std::vector<Case> cases{
        {Composition::CpmWeightedSum,
         {basic(Id::Sphere, Kind::Rotation), basic(Id::Rastrigin, Kind::Rotation)},
         "C=CPM-SUM;P=NONE;T=ROT;G=Sphere+Rastrigin"},
        {Composition::CpmWeightedSum,
         {basic(Id::Sphere, Kind::Rotation), basic(Id::Rastrigin, Kind::Affine)},
         "C=CPM-SUM;P=NONE;T=MIXED;G=Sphere+Rastrigin"},
        {Composition::DpmSoftmax,
         {basic(Id::Sphere, Kind::Rotation, 0, Value::Power), basic(Id::Step, Kind::Rotation, 0, Value::Log),
          basic(Id::Step, Kind::Affine, 0, Value::Log)},
         "C=DPM-SOFTMAX;P=MIXED;T=MIXED;G=Sphere+Step+Step"},
        {Composition::CpmSmoothMax,
         {basic(Id::Sphere, Kind::None, 0, Value::Huber), subspace(Id::Step, {0, 1}),
          basic(Id::Ellipsoidal, Kind::None, 0, Value::Huber)},
         "C=CPM-SMOOTHMAX;P=MIXED;T=MIXED;G=Sphere+Step+Ellipsoidal"},
        {Composition::CpmMax,
         {basic(Id::Sphere), nested(inner, Kind::SubspaceRotation), basic(Id::Step)},
         "C=CPM-MAX;P=NONE;T=MIXED;G=Sphere+Ackley+Rastrigin+Step"},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.expected);
        for (ComponentSpec& component : c.components) {
            if (component.coordinate_transform.kind == Kind::SubspaceRotation) {
                component.coordinate_transform.selected_indices = {0, 1};
            }
        }
        EXPECT_EQ(BenchmarkFunction(function_spec(3, c.kind, c.components)).label(), c.expected);
    }
}

TEST(FunctionConstruction, ScaleRuleTakesTheLowerQuartile) {
    struct Case {
        std::vector<double> values;
        double expected;
    };
    const std::vector<Case> cases{
        {{}, 1.0},
        {{5.0, 1.0, 4.0, 2.0, 3.0}, 5e4},      // k = 1
        {{10.0, 10.0, 10.0, 10.0, 0.0}, 1e4},  // k = 1
        {{2e-13, 7.0}, 1.0},
        {{1e-12, 7.0}, 1.0},
        {{1e-4}, 1e8},
        {{0.0, 0.0, 1.0}, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.values));
        EXPECT_EQ(detail::quartile_scale(c.values), c.expected);
    }
}

// The component scale recomputed from its definition: an identity-shifted Sphere sampled on the
// stratified points of the component's seed.
double expected_sphere_component_scale(const BenchmarkFunction& function, std::uint64_t seed) {
    const Domain& box = function.domain();
    const Domain child_box(function.dimension(), -5.0, 5.0);
    std::vector<double> kept;
    for (const std::vector<double>& x :
         detail::deterministic_stratified_points_in_domain(seed, component_scale_stream, box, 128)) {
        std::vector<double> y(x.size());
        for (std::size_t i = 0; i < x.size(); ++i) {
            y[i] = (x[i] - function.get_xopt()[i]) + 0.0;
        }
        const std::vector<double> z = detail::map_point_between_domains(y, box, child_box);
        kept.push_back(detail::stable_numeric_value(BasicF(Id::Sphere, function.dimension()).evaluate(z)));
    }
    return detail::stable_numeric_value(detail::quartile_scale(kept));
}

TEST(FunctionConstruction, AutomaticScalesSampleTheirOwnStreams) {
    FunctionSpec spec = function_spec(2, Composition::None, {basic(Id::Sphere, Kind::None, 5)});
    const BenchmarkFunction from_transform_seed(spec);
    spec.components[0].seed = 5;
    spec.components[0].coordinate_transform.seed = 77;
    const BenchmarkFunction from_component_seed(spec);
    const double expected = expected_sphere_component_scale(from_transform_seed, 5);
    EXPECT_EQ(from_transform_seed.spec().components[0].scale_factor, expected);
    EXPECT_EQ(from_component_seed.spec().components[0].scale_factor, expected);

    // The raw values are the function values at scale 1 and optimum value 0.
    FunctionSpec unscaled = from_transform_seed.spec();
    unscaled.scale_factor = 1.0;
    const BenchmarkFunction raw(unscaled);
    std::vector<double> kept;
    for (const double value :
         raw(detail::deterministic_stratified_points_in_domain(11, function_scale_stream, raw.domain(), 128))) {
        kept.push_back(detail::stable_numeric_value(value));
    }
    EXPECT_EQ(from_transform_seed.scale_factor(), detail::stable_numeric_value(detail::quartile_scale(kept)));

    // A component whose sampled values all sit at the 1e-12 floor keeps scale 1; a tiny quartile hits the cap.
    const std::vector<std::pair<double, double>> caps{{2e-13, 1.0}, {1e-4, 1e8}};
    for (const auto& [cap, scale] : caps) {
        SCOPED_TRACE(cap);
        const BenchmarkFunction saturated(
            function_spec(2, Composition::None, {basic(Id::Sphere, Kind::None, 5, Value::Saturating, {cap, 1e-300})}));
        EXPECT_EQ(saturated.spec().components[0].scale_factor, scale);
    }
}

TEST(FunctionConstruction, SmoothMaximumNextToTheOptimumDoesNotUndercutFopt) {
    // Nearly equal component values make the smooth maximum round a hair below 0.
    FunctionSpec spec = function_spec(3, Composition::CpmSmoothMax,
                                      {basic(Id::Sphere, Kind::Rotation, 1), basic(Id::Rastrigin, Kind::Affine, 2),
                                       basic(Id::Exponential, Kind::None, 3)},
                                      500);
    spec.assigned_fopt = 0.3;
    const BenchmarkFunction function(spec);
    detail::Generator generator(155);
    Points points;
    for (int i = 0; i < 20000; ++i) {
        std::vector<double> x = function.get_xopt();
        const double magnitude = std::pow(10.0, -16.0 + 12.0 * detail::uniform01(generator));
        for (double& coordinate : x) {
            coordinate += (detail::uniform01(generator) - 0.5) * magnitude;
        }
        points.push_back(std::move(x));
    }
    const std::vector<double> values = function(points);
    EXPECT_EQ(*std::min_element(values.begin(), values.end()), 0.3);
}

// ---------------------------------------------------------------------------------------------------------------
// Invariants over a range of structures.

struct StructureCase {
    std::string name;
    FunctionSpec spec;
    bool optimum_at_xopt = true;
};

std::vector<StructureCase> structure_cases() {
    std::vector<StructureCase> cases;
    cases.push_back({"sphere", sphere_spec()});
    cases.push_back(
        {"rotated_rastrigin_10", function_spec(10, Composition::None, {basic(Id::Rastrigin, Kind::Rotation, 3)})});

    std::vector<ComponentSpec> value_transforms;
    const std::vector<Id> ids{Id::Sphere,      Id::Rastrigin, Id::Ellipsoidal,   Id::Ackley,
                              Id::Schwefel,    Id::HappyCat,  Id::Exponential,   Id::Michalewicz,
                              Id::Gallagher21, Id::Katsuura,  Id::StyblinskiTang};
    for (int kind = 0; kind <= 10; ++kind) {
        value_transforms.push_back(basic(ids[static_cast<std::size_t>(kind)],
                                         kind % 2 == 0 ? Kind::Affine : Kind::Rotation,
                                         static_cast<std::uint64_t>(40 + kind), static_cast<Value>(kind)));
    }
    value_transforms[1].value_transform.parameters = {2.0, 3.0};
    value_transforms[3].value_transform.parameters = {0.5};
    cases.push_back({"every_value_transform", function_spec(4, Composition::CpmWeightedSum, value_transforms)});

    for (int kind = 1; kind <= 10; ++kind) {
        FunctionSpec spec =
            function_spec(3, static_cast<Composition>(kind),
                          {basic(Id::Rastrigin, Kind::Rotation, 5), basic(Id::Ellipsoidal, Kind::Affine, 6),
                           subspace(Id::Weierstrass, {0, 2}, 7)},
                          static_cast<std::uint64_t>(kind));
        spec.assigned_fopt = -50.0 + kind;
        spec.domain.lower_bound = {-5.0, -10.0, 0.0};
        spec.domain.upper_bound = {5.0, 20.0, 1.0};
        cases.push_back({"common_point_" + std::to_string(kind), spec});
    }
    for (const Composition kind : {Composition::DpmSoftmax, Composition::DpmBgSoftmax}) {
        FunctionSpec spec = deceptive_spec(4);
        spec.composition.kind = kind;
        spec.composition.biases = {0.0, 1.0, 0.5, 2.0};
        spec.components[3] = subspace(Id::Levy, {1}, 8);
        spec.components[2].coordinate_transform.assigned_xopt = {3.0};
        spec.assigned_fopt = 12.5;
        cases.push_back({"deceptive_" + std::to_string(static_cast<int>(kind)), spec});
    }

    FunctionSpec leaf =
        function_spec(2, Composition::CpmMaxPlusMean,
                      {basic(Id::Rosenbrock, Kind::Rotation, 9), basic(Id::Griewank, Kind::Affine, 10)});
    FunctionSpec middle =
        function_spec(3, Composition::CpmPowerMean,
                      {basic(Id::Sphere, Kind::Rotation, 11), nested(leaf, Kind::SubspaceRotation, 12)}, 13);
    middle.components[1].coordinate_transform.selected_indices = {2, 0};
    cases.push_back({"nested_two_levels",
                     function_spec(3, Composition::CpmWeightedSum,
                                   {nested(middle, Kind::Rotation, 14), basic(Id::BentCigar, Kind::Affine, 15)})});
    FunctionSpec deceptive_nested =
        function_spec(3, Composition::DpmBgSoftmax, {nested(middle, Kind::Affine, 16), nested(middle, Kind::None, 17)});
    cases.push_back({"deceptive_nested", deceptive_nested});

    FunctionSpec own_optima = function_spec(3, Composition::CpmLexicographic,
                                            {basic(Id::Sphere, Kind::Rotation, 18), basic(Id::Step, Kind::None, 19)});
    own_optima.components[1].coordinate_transform.assigned_xopt = {1.0};
    cases.push_back({"component_with_own_optimum", own_optima, false});
    return cases;
}

class FunctionInvariants : public testing::TestWithParam<StructureCase> {};

TEST_P(FunctionInvariants, HoldAtEveryProbedPoint) {
    const FunctionSpec& spec = GetParam().spec;
    const FunctionSpec snapshot = detail::deep_copy(spec);
    const BenchmarkFunction function(spec);
    expect_same_spec(spec, snapshot);

    const BenchmarkFunction rebuilt(function.spec());
    expect_same_spec(rebuilt.spec(), function.spec());
    EXPECT_EQ(rebuilt.scale_factor(), function.scale_factor());
    const BenchmarkFunction again(spec);

    const Points points = probe_points(function);
    const std::vector<double> values = function(points);
    EXPECT_EQ(rebuilt(points), values);
    EXPECT_EQ(again(points), values);
    ASSERT_EQ(values.size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE("point " + std::to_string(i));
        EXPECT_EQ(function.evaluate_scalar(points[i]), values[i]);
        EXPECT_GE(values[i], function.get_fopt());
        EXPECT_LE(values[i], 1e300);
    }
    if (GetParam().optimum_at_xopt) {
        EXPECT_EQ(values[0], function.get_fopt());
    }
}

INSTANTIATE_TEST_SUITE_P(Structures, FunctionInvariants, testing::ValuesIn(structure_cases()),
                         [](const testing::TestParamInfo<StructureCase>& info) { return info.param.name; });

}  // namespace
}  // namespace Tolvarine
