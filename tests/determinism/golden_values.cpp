// Prints seeded values of basic functions and of shipped suite members as exact hexadecimal floats, one per line,
// so that two builds (say, optimised and not) can be compared bit for bit with diff.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "tolvarine/basic.hpp"
#include "tolvarine/core.hpp"
#include "tolvarine/suite.hpp"

namespace {

using namespace Tolvarine;

std::vector<std::vector<double>> probe_points(std::uint64_t seed, const Domain& domain) {
    return detail::deterministic_stratified_points_in_domain(seed, 0x601DE7, domain, 8);
}

void print(const std::string& name, const std::vector<double>& values) {
    for (const double value : values) std::printf("%s %a\n", name.c_str(), value);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SUITE_FILE\n", argv[0]);
        return 2;
    }
    for (const BasicFunctionId id : list_basic_functions()) {
        for (const int n : {1, 2, 5, 10}) {
            const BasicF function(id, n);
            print(to_string(id) + "/" + std::to_string(n), function(probe_points(n, function.default_domain())));
        }
    }
    std::cout.setstate(std::ios::failbit);  // the suite's informational line
    for (const int n : {2, 5, 10}) {
        const BenchmarkSuite suite(argv[1], n);
        for (int index = 1; index <= suite.size(); ++index) {
            const BenchmarkFunction& function = suite.function(index);
            std::vector<std::vector<double>> points = probe_points(index, function.domain());
            points.push_back(function.get_xopt());
            print("member " + std::to_string(index) + "/" + std::to_string(n), function(points));
            print("scale " + std::to_string(index) + "/" + std::to_string(n), {function.scale_factor()});
        }
    }
    return 0;
}
