// Timing of coordinate and value transforms against a plain row-major matrix-vector loop with the same
// summation order (start from the target entry, add the terms left to right, one row at a time).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "tolvarine/core.hpp"
#include "tolvarine/transforms.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPoints = 64;

std::vector<std::vector<double>> sample_points(int n) {
    Tolvarine::detail::Generator generator(12345);
    std::vector<std::vector<double>> points(kPoints, std::vector<double>(static_cast<std::size_t>(n)));
    for (auto& point : points) {
        for (double& value : point) {
            value = Tolvarine::detail::uniform01(generator) * 10.0 - 5.0;
        }
    }
    return points;
}

// Nanoseconds per call: best of several rounds, so other load on the machine counts as little as possible.
double time_per_call(long calls, const std::function<void(long)>& body) {
    double best = 1e300;
    for (int round = 0; round < 7; ++round) {
        const auto start = Clock::now();
        body(calls);
        const double elapsed = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        best = std::min(best, elapsed / static_cast<double>(calls));
    }
    return best;
}

[[gnu::noinline]] void plain_product(const std::vector<double>& m, const std::vector<double>& x,
                                     const std::vector<double>& a, const std::vector<double>& t,
                                     std::vector<double>& y) {
    const std::size_t n = t.size();
    y.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        double s = t[i];
        for (std::size_t j = 0; j < n; ++j) {
            s += (x[j] - a[j]) * m[i * n + j];
        }
        y[i] = s;
    }
}

void bench_matrix_transform(const char* name, int n, const Tolvarine::CoordinateTransform& transform,
                            const std::vector<std::vector<double>>& matrix) {
    const auto points = sample_points(n);
    std::vector<double> flat;
    for (const auto& row : matrix) {
        flat.insert(flat.end(), row.begin(), row.end());
    }
    const std::vector<double>& a = transform.assigned_xopt();
    const std::vector<double>& t = transform.target_xopt();
    std::vector<double> y(static_cast<std::size_t>(n));
    std::vector<double> reference(static_cast<std::size_t>(n));

    bool identical = true;
    for (const auto& x : points) {
        transform.apply(x, y);
        plain_product(flat, x, a, t, reference);
        identical = identical && y == reference;
    }

    const long calls = std::max(2000L, 40000000L / (static_cast<long>(n) * n));
    double sink = 0.0;
    const double transform_ns = time_per_call(calls, [&](long count) {
        for (long k = 0; k < count; ++k) {
            transform.apply(points[static_cast<std::size_t>(k % kPoints)], y);
            sink += y[0];
        }
    });
    const double plain_ns = time_per_call(calls, [&](long count) {
        for (long k = 0; k < count; ++k) {
            plain_product(flat, points[static_cast<std::size_t>(k % kPoints)], a, t, reference);
            sink += reference[0];
        }
    });
    std::printf("%-9s d=%-4d apply %9.1f ns  plain loop %9.1f ns  ratio %.2f  bit-identical %s  (sink %g)\n", name, n,
                transform_ns, plain_ns, transform_ns / plain_ns, identical ? "yes" : "NO", sink);
}

void bench_value_transforms() {
    const std::vector<std::pair<const char*, std::shared_ptr<const Tolvarine::ValueTransform>>> transforms = {
        {"POWER", std::make_shared<Tolvarine::PowerValueTransform>(1.0, 3.0)},
        {"OSC", std::make_shared<Tolvarine::OscillatoryValueTransform>(0.3, 4.0)},
        {"SPTHRESH", std::make_shared<Tolvarine::SoftplusThresholdValueTransform>(1.0, 2.0)},
        {"NOISY", std::make_shared<Tolvarine::NoisySmoothValueTransform>(0.2, 3.0)},
    };
    for (const auto& [name, shared] : transforms) {
        double sink = 0.0;
        const auto& transform = shared;  // clang before 16 cannot capture a structured binding
        const double ns = time_per_call(2000000, [&](long count) {
            for (long k = 0; k < count; ++k) {
                sink += transform->apply(static_cast<double>(k % 1000) * 0.01);
            }
        });
        std::printf("%-9s value apply %6.1f ns  (sink %g)\n", name, ns, sink);
    }
}

}  // namespace

int main() {
    for (int n : {10, 40, 100}) {
        const std::vector<double> a(static_cast<std::size_t>(n), 0.5);
        const std::vector<double> t(static_cast<std::size_t>(n), -1.25);
        const Tolvarine::RotationTransform rotation(n, a, t, 2025);
        const Tolvarine::AffineTransform affine(n, a, t, 2025);
        bench_matrix_transform("rotation", n, rotation, rotation.matrix());
        bench_matrix_transform("affine", n, affine, affine.matrix());
    }
    bench_value_transforms();
    return 0;
}
