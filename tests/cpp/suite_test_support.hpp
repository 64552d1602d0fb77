/*
 * Builds benchmark suites silently and draws many composed specifications without building a
 * suite. CoutCapture swaps the buffer behind std::cout and puts it back when it goes out of scope,
 * which quiet_suite relies on. sample_many follows one path for each seed, from optimum point to
 * sampled specification, and nesting_depth measures the results.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "suite/blueprints.hpp"
#include "suite/composed_sampling.hpp"
#include "tolvarine/suite.hpp"

// Suites without their report on standard output, and composed members sampled in bulk.
namespace Tolvarine::suite_test_support {

// Redirects std::cout for its lifetime.
class CoutCapture {
public:
    // buffer_ must stay declared before previous_, because members are built in that order and
    // this initialiser already uses the buffer.
    CoutCapture() : previous_(std::cout.rdbuf(buffer_.rdbuf())) {}
    // Runs before buffer_ is destroyed, so std::cout is not left pointing at a dead buffer.
    // Overlapping captures have to end in reverse order.
    ~CoutCapture() { std::cout.rdbuf(previous_); }
    std::string text() const { return buffer_.str(); }

private:
    std::ostringstream buffer_;
    std::streambuf* previous_;
};

inline BenchmarkSuite quiet_suite(const SuiteSpec& spec, int dimension) {
    // Lives until the returned suite has been built, and restores the stream even if the
    // constructor throws.
    CoutCapture capture;
    return BenchmarkSuite(spec, dimension);
}

inline SuiteSpec with_compositions(std::vector<CompositionChoice> compositions, int components) {
    SuiteSpec spec;
    spec.compositions = std::move(compositions);
    spec.min_components = components;
    spec.max_components = components;
    return spec;
}

inline std::vector<FunctionSpec> sample_many(const SuiteSpec& spec, int dimension, int count) {
    const auto sampling = detail::composed_sampling(spec);
    const Domain domain(dimension, spec.lower_bound, spec.upper_bound);
    std::vector<FunctionSpec> specs;
    for (int i = 0; i < count; ++i) {
        // Each seed depends only on the index, so a longer run starts with the same samples as a
        // shorter one.
        const std::uint64_t seed = detail::mix_seed(1000 + static_cast<std::uint64_t>(i));
        const auto xopt = detail::member_optimum_point(seed, domain, spec.xopt_domain_shrink_factor);
        specs.push_back(detail::sample_composed_function_spec(sampling, 0, spec.max_nested_composition_depth, dimension,
                                                              domain, xopt, seed));
    }
    return specs;
}

inline int nesting_depth(const FunctionSpec& spec) {
    int depth = 0;
    for (const auto& component : spec.components) {
        // A function without nested components has depth 0, and each level of nesting on the
        // deepest path adds 1.
        if (component.composed_function) depth = std::max(depth, 1 + nesting_depth(*component.composed_function));
    }
    return depth;
}

}  // namespace Tolvarine::suite_test_support
