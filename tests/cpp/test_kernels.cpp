#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "core/kernels.hpp"
#include "function_test_support.hpp"

namespace Tolvarine {
namespace {

using namespace function_test_support;

// Composed functions (matrix products, box maps between boxes of different widths, nested members) give the
// baseline's bits under every kernel variant this processor runs.
TEST(KernelVariants, ComposedValuesMatchTheBaselineBitForBit) {
    FunctionSpec narrow_box = function_spec(17, Composition::None, {basic(Id::Rastrigin, Kind::Affine, 5)});
    narrow_box.domain.dimension = 17;
    narrow_box.domain.lower_bound = std::vector<double>(17, -3.0);
    narrow_box.domain.upper_bound = std::vector<double>(17, 0.5);
    const std::vector<FunctionSpec> specs = {
        function_spec(40, Composition::None, {basic(Id::Rastrigin, Kind::Rotation, 11)}),
        function_spec(17, Composition::CpmWeightedSum,
                      {basic(Id::Ellipsoidal, Kind::Affine, 2), subspace(Id::Schwefel, {16, 3, 8, 0, 11}, 4),
                       nested(narrow_box, Kind::Rotation, 6)}),
        deceptive_spec(5),
    };
    const std::vector<const detail::Kernels*> variants = detail::available_kernels();
    for (const FunctionSpec& spec : specs) {
        const BenchmarkFunction function(spec);
        const auto width = static_cast<std::size_t>(function.dimension());
        const std::size_t count = 300;
        std::vector<double> points(count * width);
        for (std::size_t i = 0; i < points.size(); ++i) points[i] = static_cast<double>((i * 104729) % 2001) / 10.0 - 100.0;
        detail::use_kernels(*variants.front());
        std::vector<double> baseline(count);
        function.evaluate_block(points.data(), count, baseline.data());
        for (const detail::Kernels* variant : variants) {
            SCOPED_TRACE(std::string(variant->name) + ", dimension " + std::to_string(width));
            detail::use_kernels(*variant);
            std::vector<double> values(count);
            function.evaluate_block(points.data(), count, values.data());
            EXPECT_EQ(std::memcmp(values.data(), baseline.data(), count * sizeof(double)), 0);
        }
    }
    detail::use_kernels(*variants.back());
}

}  // namespace
}  // namespace Tolvarine
