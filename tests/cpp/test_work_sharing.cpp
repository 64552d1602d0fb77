#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "function_test_support.hpp"
#include "work_sharing.hpp"

namespace Tolvarine {
namespace {

using namespace function_test_support;

// Values shared out over any number of threads in chunks of any size are the bits of one call on one thread.
TEST(WorkSharing, ValuesDoNotDependOnThreadsOrChunks) {
    const BenchmarkFunction function(deceptive_spec(4));
    const std::size_t count = 1001;
    const auto width = static_cast<std::size_t>(function.dimension());
    std::vector<double> points(count * width);
    for (std::size_t i = 0; i < points.size(); ++i) points[i] = static_cast<double>((i * 7919) % 201) / 20.0 - 5.0;
    std::vector<double> expected(count);
    function.evaluate_block(points.data(), count, expected.data());
    for (const std::size_t workers : {1, 2, 3, 8}) {
        for (const std::size_t chunk : {1, 7, 64, 1000, 5000}) {
            SCOPED_TRACE(std::to_string(workers) + " threads, chunks of " + std::to_string(chunk));
            std::vector<double> values(count, -1.0);
            python::share_work(count, chunk, workers, [&](std::size_t begin, std::size_t size) {
                function.evaluate_block(points.data() + begin * width, size, values.data() + begin);
            });
            EXPECT_EQ(std::memcmp(values.data(), expected.data(), count * sizeof(double)), 0);
        }
    }
}

// The error of the earliest failing chunk comes back, whichever thread met it first, and every chunk before it ran.
TEST(WorkSharing, RethrowsTheEarliestFailingChunk) {
    for (const std::size_t workers : {1, 2, 4}) {
        SCOPED_TRACE(std::to_string(workers) + " threads");
        std::vector<char> ran(100, 0);
        try {
            python::share_work(100, 3, workers, [&](std::size_t begin, std::size_t size) {
                for (std::size_t i = begin; i < begin + size; ++i) ran[i] = 1;
                if (begin >= 30) throw std::runtime_error("chunk at " + std::to_string(begin));
            });
            FAIL() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "chunk at 30");
        }
        for (std::size_t i = 0; i < 30; ++i) EXPECT_EQ(ran[i], 1) << i;
    }
}

}  // namespace
}  // namespace Tolvarine
