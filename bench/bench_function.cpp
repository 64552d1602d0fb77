// Construction time and evaluation cost of built functions.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tolvarine/spec.hpp"

namespace {

using namespace Tolvarine;
using Points = std::vector<std::vector<double>>;

ComponentSpec basic(BasicFunctionId id, CoordinateTransformKind kind, std::uint64_t seed) {
    ComponentSpec component;
    component.base_function = id;
    component.coordinate_transform.kind = kind;
    component.coordinate_transform.seed = seed;
    return component;
}

FunctionSpec function_spec(int dimension, CompositionKind kind, std::vector<ComponentSpec> components) {
    FunctionSpec spec;
    spec.dimension = dimension;
    spec.composition.kind = kind;
    spec.components = std::move(components);
    spec.seed = 7;
    return spec;
}

std::vector<ComponentSpec> four_components() {
    return {basic(BasicFunctionId::Rastrigin, CoordinateTransformKind::Rotation, 1),
            basic(BasicFunctionId::Ellipsoidal, CoordinateTransformKind::Affine, 2),
            basic(BasicFunctionId::Ackley, CoordinateTransformKind::Rotation, 3),
            basic(BasicFunctionId::Sphere, CoordinateTransformKind::None, 4)};
}

ComponentSpec nested(FunctionSpec spec, CoordinateTransformKind kind, std::uint64_t seed) {
    ComponentSpec component;
    component.composed_function = std::make_shared<FunctionSpec>(std::move(spec));
    component.coordinate_transform.kind = kind;
    component.coordinate_transform.seed = seed;
    return component;
}

FunctionSpec two_level_nested(int dimension) {
    FunctionSpec inner = function_spec(dimension, CompositionKind::CpmWeightedSum,
                                       {basic(BasicFunctionId::Rosenbrock, CoordinateTransformKind::Rotation, 5),
                                        basic(BasicFunctionId::Griewank, CoordinateTransformKind::Affine, 6)});
    FunctionSpec middle = function_spec(dimension, CompositionKind::CpmMax,
                                        {basic(BasicFunctionId::Sphere, CoordinateTransformKind::Rotation, 8),
                                         nested(std::move(inner), CoordinateTransformKind::Rotation, 9)});
    return function_spec(dimension, CompositionKind::CpmWeightedSum,
                         {basic(BasicFunctionId::Rastrigin, CoordinateTransformKind::Rotation, 10),
                          nested(std::move(middle), CoordinateTransformKind::Affine, 11)});
}

template <class Call>
double best_seconds(int repeats, Call&& call) {
    double best = std::numeric_limits<double>::infinity();
    for (int r = 0; r < repeats; ++r) {
        const auto start = std::chrono::steady_clock::now();
        call();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
    }
    return best;
}

Points random_points(int dimension, int count) {
    detail::Generator generator(detail::mix_seed(2024));
    Points points(static_cast<std::size_t>(count), std::vector<double>(static_cast<std::size_t>(dimension)));
    for (auto& point : points) {
        for (double& x : point) {
            x = detail::uniform01(generator) * 200.0 - 100.0;
        }
    }
    return points;
}

volatile double sink = 0.0;

void run(const std::string& name, const FunctionSpec& spec) {
    constexpr int batch_size = 2000;
    const double build = best_seconds(5, [&] { sink = BenchmarkFunction(spec).scale_factor(); });
    const BenchmarkFunction function(spec);
    const FunctionSpec resolved = function.spec();
    const double rebuild = best_seconds(5, [&] { sink = BenchmarkFunction(resolved).scale_factor(); });
    const Points points = random_points(function.dimension(), batch_size);
    const double batch = best_seconds(5, [&] { sink = function(points).back(); });
    const double scalar = best_seconds(5, [&] {
        double total = 0.0;
        for (const auto& point : points) {
            total += function.evaluate_scalar(point);
        }
        sink = total;
    });
    std::printf("%-34s build %9.1f us  from resolved %8.1f us  batch %8.1f ns/pt  scalar %8.1f ns/pt\n", name.c_str(),
                build * 1e6, rebuild * 1e6, batch * 1e9 / batch_size, scalar * 1e9 / batch_size);
}

}  // namespace

int main() {
    for (const int dimension : {10, 40}) {
        run("rotated Rastrigin d=" + std::to_string(dimension),
            function_spec(dimension, CompositionKind::None,
                          {basic(BasicFunctionId::Rastrigin, CoordinateTransformKind::Rotation, 1)}));
    }
    run("4-component cpm-power-mean d=10", function_spec(10, CompositionKind::CpmPowerMean, four_components()));
    run("4-component dpm-bgsoftmax d=10", function_spec(10, CompositionKind::DpmBgSoftmax, four_components()));
    run("two-level nested d=10", two_level_nested(10));
    return 0;
}
