// Builds and evaluates the function of an arbitrary specification file. Functions larger than a fuzzing run can
// afford (dimension above 16, more than 64 components in all) are skipped: their cost is honest, not a fault.
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "fuzz_support.hpp"
#include "tolvarine/spec.hpp"

namespace {

std::size_t total_components(const Tolvarine::FunctionSpec& spec, int depth) {
    std::size_t total = spec.components.size();
    for (const auto& component : spec.components) {
        if (component.composed_function && depth < 70)
            total += total_components(*component.composed_function, depth + 1);
        if (total > 64) break;
    }
    return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::vector<double>> points;
    std::vector<double> values;
    std::shared_ptr<const Tolvarine::FunctionSpec> resolved;
    // A first DPM bias within 1e-12 of 0 may lift the value at the optimum by that much times the scale, plus rounding.
    double optimum_slack = 0.0;
    fuzz_support::run_like_a_loader(size, [&] {
        const Tolvarine::FunctionSpec spec =
            Tolvarine::detail::function_spec_from_yaml(fuzz_support::parse(data, size));
        if (spec.dimension > 16 || total_components(spec, 0) > 64) return;
        const Tolvarine::BenchmarkFunction function(spec);
        const auto n = static_cast<std::size_t>(function.dimension());
        points = {function.get_xopt(), std::vector<double>(n, 0.0), std::vector<double>(n, NAN),
                  function.domain().upper};
        values = function(points);
        optimum_slack = 2e-12 * function.scale_factor() + 1e-15 * std::fabs(function.get_fopt());
        resolved = std::make_shared<const Tolvarine::FunctionSpec>(function.spec());
    });
    if (!resolved) return 0;
    for (const double value : values) {
        if (!(std::fabs(value) <= 1e300)) std::abort();
    }
    // The reported optimum is where the function takes its optimum value.
    if (!(values[0] - resolved->assigned_fopt <= optimum_slack)) std::abort();
    // The resolved specification passes every check and builds the same function: nothing the library derives is
    // refused when it is read back.
    const Tolvarine::BenchmarkFunction rebuilt(*resolved);
    if (rebuilt(points) != values) std::abort();
    return 0;
}
