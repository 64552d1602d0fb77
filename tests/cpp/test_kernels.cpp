/*
 * Runs every kernel variant the processor supports against a plain reference and demands the same
 * bits, not values within a tolerance. One test evaluates whole functions and takes the first
 * listed variant as the reference; the next two spell the arithmetic out as scalar loops. The last
 * compares yes/no answers, since those checks return no sum whose rounding depends on order.
 * Inputs come from modular arithmetic on the index, so a failure repeats exactly. Whole-function
 * evaluation depends on the variant last passed to use_kernels, so that call has to come before
 * each evaluate_block; the other tests call through the variant's own pointers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/kernels.hpp"
#include "function_test_support.hpp"

namespace Tolvarine {
namespace {

using namespace function_test_support;

// The variants this processor runs, and what the library runs at the call site for the smallest sizes.
std::vector<detail::Kernels> every_path() {
    std::vector<detail::Kernels> paths;
    for (const detail::Kernels* variant : detail::available_kernels()) paths.push_back(*variant);
    // The last slot is borrowed from the first listed variant, so this entry adds no further path
    // for squared distances; that test loops over available_kernels() directly. The initialisers
    // are positional and must follow the member order of Kernels. front() needs at least one
    // available variant.
    paths.push_back({"call site", detail::shifted_product, detail::box_map, detail::any_apart, detail::any_nan,
                     detail::available_kernels().front()->squared_distances});
    return paths;
}

// Composed functions (matrix products, box maps between boxes of different widths, nested members) give the
// baseline's bits under every kernel variant this processor runs.
TEST(KernelVariants, ComposedValuesMatchTheBaselineBitForBit) {
    FunctionSpec narrow_box = function_spec(17, Composition::None, {basic(Id::Rastrigin, Kind::Affine, 5)});
    // The box runs from -3 to 0.5, so its centre is -1.25 rather than zero, and a map into it has
    // an offset as well as a scale. Both bound vectors must have as many entries as the dimension.
    narrow_box.domain.dimension = 17;
    narrow_box.domain.lower_bound = std::vector<double>(17, -3.0);
    narrow_box.domain.upper_bound = std::vector<double>(17, 0.5);
    const std::vector<FunctionSpec> specs = {
        function_spec(40, Composition::None, {basic(Id::Rastrigin, Kind::Rotation, 11)}),
        function_spec(17, Composition::CpmWeightedSum,
                      {basic(Id::Ellipsoidal, Kind::Affine, 2), subspace(Id::Schwefel, {16, 3, 8, 0, 11}, 4),
                       nested(narrow_box, Kind::Rotation, 6)}),
        deceptive_spec(5),
        function_spec(29, Composition::None, {basic(Id::Gallagher21, Kind::Rotation, 9)}),
    };
    const std::vector<const detail::Kernels*> variants = detail::available_kernels();
    for (const FunctionSpec& spec : specs) {
        // Built once per spec and shared by all variants, so any difference in the values comes
        // from evaluation and not from construction.
        const BenchmarkFunction function(spec);
        const auto width = static_cast<std::size_t>(function.dimension());
        const std::size_t count = 300;
        std::vector<double> points(count * width);
        for (std::size_t i = 0; i < points.size(); ++i)
            points[i] = static_cast<double>((i * 104729) % 2001) / 10.0 - 100.0;
        detail::use_kernels(*variants.front());
        std::vector<double> baseline(count);
        function.evaluate_block(points.data(), count, baseline.data());
        // The baseline variant is run again as the first pass, which also shows that evaluating
        // twice gives the same bits.
        for (const detail::Kernels* variant : variants) {
            SCOPED_TRACE(std::string(variant->name) + ", dimension " + std::to_string(width));
            detail::use_kernels(*variant);
            std::vector<double> values(count);
            function.evaluate_block(points.data(), count, values.data());
            // memcmp is stricter than comparing doubles: it tells -0.0 from 0.0 and accepts a NaN
            // only with the same bits.
            EXPECT_EQ(std::memcmp(values.data(), baseline.data(), count * sizeof(double)), 0);
        }
    }
    // The choice of variant outlasts the loop, so the test ends with the last listed one in use.
    detail::use_kernels(*variants.back());
}

// Row counts below, at and past each variant's register width and pass size, with and without a selection: every
// row of every variant, and of the call site's path, is the row's own left-to-right sum. Entries of mixed magnitudes
// make any other order show.
TEST(KernelVariants, ShiftedProductKeepsEachRowsOrderAtEverySize) {
    for (const std::size_t rows : {1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 31, 33, 40, 63, 64, 65, 100, 131}) {
        for (const bool select : {false, true}) {
            // With a selection the matrix is no longer square beyond two rows: 131 rows get 66
            // columns. x is three entries longer than the column count, so selected indices can
            // reach past it.
            const std::size_t columns = select ? rows / 2 + 1 : rows;
            const std::size_t width = columns + 3;
            std::vector<double> matrix(rows * columns);
            for (std::size_t i = 0; i < matrix.size(); ++i) {
                // Every third entry is within about 1e-6 of -500, while the others spread over
                // -500..512; i = 1 gives 828 - 500 = 328.
                matrix[i] = static_cast<double>((i * 7919) % 1013) * (i % 3 == 0 ? 1e-9 : 1.0) - 500.0;
            }
            std::vector<double> x(width);
            std::vector<int> selected(columns);
            std::vector<double> shift(columns);
            std::vector<double> target(rows);
            for (std::size_t j = 0; j < width; ++j) x[j] = static_cast<double>(j) * 0.37 - 3.0;
            for (std::size_t j = 0; j < columns; ++j) {
                // Indices come out of order and may repeat. Sixteen rows give width 12 and the
                // order 2, 7, 0, 5, 10, 3, 8, 1, 6; three rows give width 5 and pick index 2
                // twice.
                selected[j] = static_cast<int>((j * 5 + 2) % width);
                shift[j] = 1.0 / static_cast<double>(j + 3);
            }
            // Starting values reach 1.3e9, so low bits are lost at each addition and a kernel that
            // adds the target last would round differently.
            for (std::size_t i = 0; i < rows; ++i) target[i] = static_cast<double>(i) * 1e7;
            const int* selection = select ? selected.data() : nullptr;
            std::vector<double> expected(rows);
            for (std::size_t i = 0; i < rows; ++i) {
                double sum = target[i];
                for (std::size_t j = 0; j < columns; ++j) {
                    // The matrix is stored by column, with row i of column j at j * rows + i. The
                    // selection redirects only x; shift and matrix stay indexed by the position j.
                    sum += (x[select ? static_cast<std::size_t>(selected[j]) : j] - shift[j]) * matrix[j * rows + i];
                }
                expected[i] = sum;
            }
            for (const detail::Kernels& variant : every_path()) {
                SCOPED_TRACE(std::string(variant.name) + ", " + std::to_string(rows) + " rows" +
                             (select ? ", selected" : ""));
                // One spare element holds a marker that must survive, which exposes a vector store
                // running past the last row.
                std::vector<double> y(rows + 1, -1.0);
                variant.shifted_product(matrix.data(), rows, columns, x.data(), selection, shift.data(), target.data(),
                                        y.data());
                EXPECT_EQ(std::memcmp(y.data(), expected.data(), rows * sizeof(double)), 0);
                EXPECT_EQ(y[rows], -1.0) << "written past the last row";
            }
        }
    }
}

// Squared distances to as many centres as fit in part of a register, in one, and past a pass, with coordinates of
// mixed magnitudes: each distance is its own left-to-right sum under every variant.
TEST(KernelVariants, SquaredDistancesKeepEachCentresOrder) {
    for (const std::size_t count : {1, 3, 4, 7, 8, 9, 21, 33, 40}) {
        for (const std::size_t size : {1, 5, 29}) {
            std::vector<double> centres(count * size);
            // Coordinate i of all centres is stored together, at i * count + p for centre p, so
            // one coordinate of x meets several centres in consecutive memory.
            for (std::size_t i = 0; i < centres.size(); ++i) {
                centres[i] = static_cast<double>((i * 6151) % 997) * (i % 4 == 0 ? 1e-7 : 1.0) - 400.0;
            }
            std::vector<double> x(size);
            for (std::size_t i = 0; i < size; ++i) x[i] = static_cast<double>(i) * 13.1 - 90.0;
            std::vector<double> expected(count);
            for (std::size_t p = 0; p < count; ++p) {
                double sum = 0.0;
                for (std::size_t i = 0; i < size; ++i) {
                    const double difference = x[i] - centres[i * count + p];
                    sum += difference * difference;
                }
                expected[p] = sum;
            }
            for (const detail::Kernels* variant : detail::available_kernels()) {
                SCOPED_TRACE(std::string(variant->name) + ", " + std::to_string(count) + " centres of " +
                             std::to_string(size));
                // A sum of squares cannot be negative, so the -1.0 marker can't be mistaken for a
                // distance.
                std::vector<double> out(count + 1, -1.0);
                variant->squared_distances(centres.data(), count, size, x.data(), out.data());
                EXPECT_EQ(std::memcmp(out.data(), expected.data(), count * sizeof(double)), 0);
                EXPECT_EQ(out[count], -1.0) << "written past the last centre";
            }
        }
    }
}

// The order-free checks find one differing coordinate wherever it sits (in a register or the tail) and take NaN as
// never apart, but as NaN.
TEST(KernelVariants, AnyApartAndAnyNanFindOneCoordinateAnywhere) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The gap sits between the offsets 1e-12 and 3e-12, so one must pass as equal and the other as
    // apart. Spacing between doubles near 0.25 is about 5.6e-17, so adding either offset keeps it
    // clear of the limit.
    const double gap = 2e-12;
    for (const std::size_t size : {1, 2, 3, 8, 13, 17, 40}) {
        const std::vector<double> base(size, 0.25);
        for (const detail::Kernels& variant : every_path()) {
            SCOPED_TRACE(std::string(variant.name) + ", size " + std::to_string(size));
            EXPECT_FALSE(variant.any_apart(base.data(), base.data(), size, gap));
            EXPECT_FALSE(variant.any_nan(base.data(), size));
            for (std::size_t at = 0; at < size; ++at) {
                for (const double offset : {3e-12, -3e-12, 1e-12, nan, std::numeric_limits<double>::infinity()}) {
                    std::vector<double> other = base;
                    other[at] += offset;
                    // A NaN difference compares false and an infinite one true, which fixes the
                    // expected answer for both special offsets.
                    const bool apart = std::fabs(other[at] - base[at]) > gap;
                    EXPECT_EQ(variant.any_apart(other.data(), base.data(), size, gap), apart) << at << " " << offset;
                    // Swapping the arguments flips the sign of the difference, so a kernel that
                    // forgot the absolute value would fail one of the two calls.
                    EXPECT_EQ(variant.any_apart(base.data(), other.data(), size, gap), apart) << at << " " << offset;
                    EXPECT_EQ(variant.any_nan(other.data(), size), std::isnan(offset)) << at << " " << offset;
                }
            }
        }
    }
}

}  // namespace
}  // namespace Tolvarine
