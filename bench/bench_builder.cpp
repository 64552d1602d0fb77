// Cost per point of a built composed function against the cost of its components measured alone.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

#include "builder/built_function.hpp"
#include "tolvarine/basic.hpp"
#include "tolvarine/builder.hpp"
#include "tolvarine/core.hpp"
#include "tolvarine/transforms.hpp"

namespace {

using namespace Tolvarine;

constexpr std::size_t point_count = 2048;
constexpr int repetitions = 7;

volatile double sink = 0.0;

// Best of several timed runs of `run` over all points, in nanoseconds of processor time per point: the
// machine is shared, and time spent in other processes must not count.
double nanoseconds_per_point(const std::function<void()>& run, int passes) {
    double best = 1e300;
    for (int r = 0; r < repetitions; ++r) {
        const std::clock_t start = std::clock();
        for (int pass = 0; pass < passes; ++pass) run();
        const double elapsed = 1e9 * static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
        best = std::min(best, elapsed / static_cast<double>(passes * point_count));
    }
    return best;
}

struct Component {
    std::shared_ptr<const RotationTransform> transform;
    std::shared_ptr<const BasicF> child;
};

void run_case(int dimension, BasicFunctionId id, int component_count) {
    const Domain domain(dimension, -5.0, 5.0);
    detail::Generator generator(detail::mix_seed(static_cast<std::uint64_t>(dimension * 100 + component_count)));
    std::vector<double> block(point_count * static_cast<std::size_t>(dimension));
    for (double& v : block) v = detail::uniform01(generator) * 10.0 - 5.0;

    FunctionBuilder builder(dimension);
    builder.domain(domain);
    std::vector<Component> components;
    for (int k = 0; k < component_count; ++k) {
        Component component;
        component.child = make_basicf_ptr(id, dimension);
        std::vector<double> assigned(static_cast<std::size_t>(dimension));
        for (double& v : assigned) v = detail::uniform01(generator) * 8.0 - 4.0;
        component.transform = std::make_shared<const RotationTransform>(
            dimension, assigned,
            detail::map_point_between_domains(component.child->x_opt, component.child->default_domain(), domain),
            static_cast<std::uint64_t>(k + 1));
        components.push_back(component);

        ResolvedComponent resolved;
        resolved.primitive = component.child;
        resolved.domain = component.child->default_domain();
        resolved.child_xopt = component.child->x_opt;
        resolved.child_fopt = component.child->f_opt;
        resolved.transform = component.transform;
        resolved.value_transform = std::make_shared<const IdentityValueTransform>();
        builder.add_component(resolved);
    }
    const auto function = builder.build_function();
    const ScalarEvaluator scalar = builder.build_scalar();

    const int passes = std::max(1, 2000000 / (static_cast<int>(point_count) * dimension * component_count));
    std::vector<double> out(point_count);
    const double built = nanoseconds_per_point(
        [&] { function->evaluate_block(block.data(), point_count, dimension, out.data()); }, passes);

    std::vector<std::vector<double>> points;
    for (std::size_t i = 0; i < point_count; ++i) {
        points.emplace_back(block.begin() + static_cast<std::ptrdiff_t>(i * dimension),
                            block.begin() + static_cast<std::ptrdiff_t>((i + 1) * dimension));
    }
    const double through_scalar = nanoseconds_per_point(
        [&] {
            double total = 0.0;
            for (const auto& p : points) total += scalar(p);
            sink = total;
        },
        passes);

    // The components' own work alone: transform the point, evaluate the child on the result.
    double parts = 0.0;
    for (const Component& component : components) {
        std::vector<double> y;
        parts += nanoseconds_per_point(
            [&] {
                double total = 0.0;
                for (const auto& p : points) {
                    component.transform->apply(p, y);
                    total += component.child->evaluate(y.data());
                }
                sink = total;
            },
            passes);
    }

    std::printf("%-10s d=%-3d components=%d  block %8.1f ns  scalar %8.1f ns  parts %8.1f ns  overhead %6.1f%%\n",
                to_string(id).c_str(), dimension, component_count, built, through_scalar, parts,
                100.0 * (built - parts) / parts);
}

}  // namespace

int main() {
    for (const int dimension : {10, 40}) {
        for (const BasicFunctionId id : {BasicFunctionId::Sphere, BasicFunctionId::Rastrigin}) {
            for (const int component_count : {1, 3, 5}) {
                run_case(dimension, id, component_count);
            }
        }
    }
    return 0;
}
