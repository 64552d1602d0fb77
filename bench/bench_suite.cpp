#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tolvarine/suite.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Peak resident set of the process so far, in MiB.
double peak_resident_mib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return -1.0;
}

// Keeps the suites' informational lines out of the report.
class SilentCout {
public:
    SilentCout() : previous_(std::cout.rdbuf(sink_.rdbuf())) {}
    ~SilentCout() { std::cout.rdbuf(previous_); }

private:
    std::ostringstream sink_;
    std::streambuf* previous_;
};

Tolvarine::BenchmarkSuite quiet_suite(const Tolvarine::SuiteSpec& spec, int dimension) {
    SilentCout silent;
    return Tolvarine::BenchmarkSuite(spec, dimension);
}

void construction_of_a_large_suite() {
    const double before = peak_resident_mib();
    Tolvarine::SuiteSpec spec;
    spec.requested_number_of_functions = 1000000;
    const auto start = Clock::now();
    double elapsed = 0.0;
    {
        const auto suite = quiet_suite(spec, 10);
        elapsed = seconds_since(start);
    }
    std::printf("construct 1e6-function suite: %.3f s, peak RSS %.1f MiB (%.1f MiB before)\n", elapsed,
                peak_resident_mib(), before);
}

void composed_member_builds(int dimension, int count) {
    Tolvarine::SuiteSpec spec;
    spec.requested_number_of_functions = 34 + count;
    const auto suite = quiet_suite(spec, dimension);
    const auto start = Clock::now();
    for (int index = 35; index <= suite.size(); ++index) suite.function(index);
    const double elapsed = seconds_since(start);
    std::printf("build composed members at d = %d: %.2f ms per function (%d functions)\n", dimension,
                1e3 * elapsed / count, count);
}

void manifest_export(int dimension) {
    const auto suite = quiet_suite(Tolvarine::SuiteSpec{}, dimension);
    const std::string path = (std::filesystem::temp_directory_path() / "tolvarine_bench_manifest.yaml").string();
    const auto start = Clock::now();
    suite.export_manifest(path);
    const double elapsed = seconds_since(start);
    std::printf("export manifest of the default suite at d = %d: %.3f s (%ju bytes)\n", dimension, elapsed,
                static_cast<std::uintmax_t>(std::filesystem::file_size(path)));
    std::filesystem::remove(path);
}

}  // namespace

int main() {
    construction_of_a_large_suite();
    composed_member_builds(10, 40);
    composed_member_builds(40, 20);
    manifest_export(10);
    return 0;
}
