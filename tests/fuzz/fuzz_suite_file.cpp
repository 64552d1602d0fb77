// Reads arbitrary bytes as a suite specification file, as load_suite_spec does, and builds the suite.
#include <iostream>

#include "fuzz_support.hpp"
#include "suite/suite_yaml.hpp"
#include "tolvarine/suite.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        std::cout.setstate(std::ios::failbit);  // the suite's informational line
        return true;
    }();
    (void)quiet;
    fuzz_support::run_like_a_loader(size, [&] {
        const YAML::Node root = fuzz_support::parse(data, size);
        const YAML::Node embedded = root["suite_spec"];
        const Tolvarine::SuiteSpec spec =
            Tolvarine::detail::suite_spec_from_yaml(embedded.IsDefined() ? embedded : root);
        (void)Tolvarine::detail::suite_spec_to_yaml(spec);
        // Blueprints only: members are built by the construction target.
        const Tolvarine::BenchmarkSuite suite(spec, 1 + static_cast<int>(size % 5));
        (void)suite.supports_dimension(3);
    });
    return 0;
}
