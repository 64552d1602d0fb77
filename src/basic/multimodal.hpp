#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/kernels.hpp"
#include "tolvarine/basic.hpp"

// Formulas of the multimodal basic functions. Each reads the n coordinates at `x` and the per-dimension
// state its BasicF built once; none allocates. Sums run left to right from 0 unless a constant starts them.
namespace Tolvarine::detail {

inline constexpr double pi = 3.141592653589793;
inline constexpr double two_pi = 6.283185307179586;
inline constexpr double euler = 2.718281828459045;

inline constexpr std::size_t gallagher_peak_count = 21;

/// The 21 Gallagher21 peaks at dimension `n`, laid out in the box [lower, upper] of coordinate 0.
std::vector<GallagherPeak> gallagher_peaks(int n, double lower, double upper);

/// `weight[i]` = 10^(0.5i/(n-1)), 1 for n = 1.
inline double bueche_rastrigin(const double* x, int n, const double* weight) {
    double total = 10.0 * n;
    for (int i = 0; i < n; ++i) {
        double t = 0.0;
        if (x[i] != 0.0) {
            const double y = std::log(std::fabs(x[i]));
            const bool positive = x[i] > 0.0;
            const double c1 = positive ? 10.0 : 5.5;
            const double c2 = positive ? 7.9 : 3.1;
            const double e = std::exp(y + 0.049 * (std::sin(c1 * y) + std::sin(c2 * y)));
            t = positive ? e : -e;
        }
        double z = t * weight[i];
        if (i % 2 == 0 && z > 0.0) z = 10.0 * z;
        total += z * z - 10.0 * std::cos(two_pi * z);
    }
    return total;
}

inline double step_rastrigin(const double* x, int n) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) {
        const double z = std::fabs(x[i]) > 0.5 ? std::floor((x[i] + x[i]) + 0.5) * 0.5 : x[i];
        s += (z * z - 10.0 * std::cos(two_pi * z)) + 10.0;
    }
    return s;
}

inline double ackley(const double* x, int n) {
    double s = 0.0;
    double c = 0.0;
    for (int i = 0; i < n; ++i) {
        s += x[i] * x[i];
        c += std::cos(two_pi * x[i]);
    }
    const double inverse = 1.0 / static_cast<double>(n);
    return ((-20.0 * std::exp(-0.2 * std::sqrt(s * inverse))) - std::exp(inverse * c)) + 20.0 + euler;
}

inline double rastrigin(const double* x, int n) {
    double total = 10.0 * n;
    for (int i = 0; i < n; ++i) total += x[i] * x[i] - 10.0 * std::cos(two_pi * x[i]);
    return total;
}

/// `root[i]` = sqrt(i + 1).
inline double griewank(const double* x, int n, const double* root) {
    double r = 0.0;
    double p = 1.0;
    for (int i = 0; i < n; ++i) {
        r += (x[i] * x[i]) / 4000.0;
        p *= std::cos(x[i] / root[i]);
    }
    return (r - p) + 1.0;
}

inline double schwefel(const double* x, int n) {
    const double d = n;
    double total = 418.9828872724338 * d;
    for (int i = 0; i < n; ++i) {
        const double v = x[i];
        if (v > 500.0) {
            const double r = std::fmod(v, 500.0);
            total += -(500.0 - r) * std::sin(std::sqrt(500.0 - r));
            const double q = (v - 500.0) / 100.0;
            total += (q * q) / d;
        } else if (v < -500.0) {
            const double r = std::fmod(std::fabs(v), 500.0);
            total += -(r - 500.0) * std::sin(std::sqrt(500.0 - r));
            const double q = (v + 500.0) / 100.0;
            total += (q * q) / d;
        } else {
            total += -v * std::sin(std::sqrt(std::fabs(v)));
        }
    }
    return total;
}

inline constexpr int weierstrass_terms = 21;

// 2pi * 3^m with one rounding (3^m is exact) and 0.5^m, for m = 0 ... 20.
inline constexpr std::array<double, weierstrass_terms> weierstrass_frequency = [] {
    std::array<double, weierstrass_terms> c{};
    double power = 1.0;
    for (int m = 0; m < weierstrass_terms; ++m, power *= 3.0) c[m] = two_pi * power;
    return c;
}();
inline constexpr std::array<double, weierstrass_terms> weierstrass_amplitude = [] {
    std::array<double, weierstrass_terms> a{};
    double power = 1.0;
    for (int m = 0; m < weierstrass_terms; ++m, power *= 0.5) a[m] = power;
    return a;
}();

inline double weierstrass(const double* x, int n) {
    double total = n * 1.9999990463256836;
    for (int i = 0; i < n; ++i) {
        const double shifted = x[i] + 0.5;
        for (int m = 0; m < weierstrass_terms; ++m) {
            total += weierstrass_amplitude[m] * std::cos(shifted * weierstrass_frequency[m]);
        }
    }
    return total;
}

inline double schaffer_f7(const double* x, int n) {
    if (n == 1) return 0.0;
    double t = 0.0;
    for (int i = 0; i + 1 < n; ++i) {
        const double s = std::sqrt(x[i + 1] * x[i + 1] + x[i] * x[i]);
        const double root = std::sqrt(s);
        const double w = std::sin(50.0 * std::pow(s, 0.2));
        t += root * (w * w) + root;
    }
    const double m = n - 1;
    return (t * t) / (m * m);
}

/// `scale[i]` = 1000^((i/(n-1)) * 0.5); unused for n = 1.
inline double schaffer_f7_cond1000(const double* x, int n, const double* scale) {
    if (n == 1) return 0.0;
    double t = 0.0;
    for (int i = 0; i + 1 < n; ++i) {
        const double a = x[i] * scale[i];
        const double b = x[i + 1] * scale[i + 1];
        const double s = std::sqrt(b * b + a * a);
        const double w = std::sin(50.0 * std::pow(s, 0.2));
        t += (w * w + 1.0) * std::sqrt(s);
    }
    const double q = t / static_cast<double>(n - 1);
    return q * q;
}

inline double griewank_rosenbrock(const double* x, int n) {
    if (n == 1) return 0.0;
    double total = 0.0;
    for (int i = 0; i < n; ++i) {
        const int j = i + 1 < n ? i + 1 : 0;  // the last pair wraps around to the first coordinate
        const double z = x[i] + 1.0;
        const double a = z - 1.0;
        const double b = z * z - (x[j] + 1.0);
        const double s = a * a + 100.0 * (b * b);
        total += ((s * s) / 4000.0 - std::cos(s)) + 1.0;
    }
    return total;
}

/// `centres[i·21 + p]` = coordinate i of the centre of `peaks[p]`: the peaks' distances are summed side by side.
inline double gallagher21(const double* x, int n, const std::vector<GallagherPeak>& peaks, const double* centres) {
    double distances[gallagher_peak_count];
    kernels().squared_distances(centres, gallagher_peak_count, static_cast<std::size_t>(n), x, distances);
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t p = 0; p < gallagher_peak_count; ++p) {
        const double value = distances[p] * peaks[p].weight;
        if (value < best) best = value;
    }
    return best;
}

// 2^j for j = 0 ... 32, exact.
inline constexpr std::array<double, 33> katsuura_scale = [] {
    std::array<double, 33> p{};
    double power = 1.0;
    for (int j = 0; j < 33; ++j, power *= 2.0) p[j] = power;
    return p;
}();

/// `exponent` = 10 / n^1.2.
inline double katsuura(const double* x, int n, double exponent) {
    double product = 1.0;
    for (int i = 0; i < n; ++i) {
        double r = 0.0;
        for (int j = 1; j <= 32; ++j) {
            const double v = x[i] * katsuura_scale[j];
            const double nearest = std::trunc(v + std::copysign(0.49999999999999994, v));
            r += std::fabs(v - nearest) / katsuura_scale[j];
        }
        product *= std::pow(1.0 + static_cast<double>(i + 1) * r, exponent);
    }
    return ((product - 1.0) * 10.0) / static_cast<double>(static_cast<std::int64_t>(n) * n);
}

/// `frequency[i]` = 100^(0.5i/(n-1)), 1 for n = 1; `shape` = s and `second_center` = m1 of the two funnels.
inline double lunacek_bi_rastrigin(const double* x, int n, const double* frequency, double shape,
                                   double second_center) {
    double a = 0.0;
    double b = 0.0;
    double h = 0.0;
    for (int i = 0; i < n; ++i) {
        const double folded = x[i] >= 0.0 ? 2.0 * x[i] : -2.0 * x[i];
        const double far = folded + second_center;
        const double near = folded - 2.5;
        a += far * far;
        b += near * near;
        h += 10.0 * (1.0 - std::cos(two_pi * (frequency[i] * near)));
    }
    const double second = static_cast<double>(n) + shape * a;
    return (second < b ? second : b) + h;  // a tie or NaN keeps the funnel of the optimum
}

inline double levy(const double* x, int n) {
    double s = 0.0;
    for (int i = 0; i + 1 < n; ++i) {
        const double w = x[i] * 0.25 + 1.0;
        const double a = w - 1.0;
        const double t = std::sin(w * pi + 1.0);
        s += (a * a) * (10.0 * (t * t) + 1.0);
    }
    const double first = std::sin(pi * (x[0] * 0.25 + 1.0));
    const double w = x[n - 1] * 0.25 + 1.0;
    const double b = w - 1.0;
    const double t = std::sin(two_pi * w);
    return (s + first * first) + (b * b) * (1.0 + t * t);
}

/// The Michalewicz term of coordinate value `t` at 1-based position `k`, before negation.
inline double michalewicz_term(double t, double k) {
    const double u = std::sin(((k * t) * t) / pi);
    return std::pow(u * u, 10.0) * std::sin(t);
}

inline double michalewicz(const double* x, int n) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) s += michalewicz_term(x[i], static_cast<double>(i + 1));
    return -s;
}

inline double schaffer_f6(const double* x, int n) {
    double s = 0.0;
    for (int i = 0; i + 1 < n; ++i) {
        const double q = x[i + 1] * x[i + 1] + x[i] * x[i];
        const double t = std::sin(std::sqrt(q));
        const double d = 0.001 * q + 1.0;
        s += (t * t - 0.5) / (d * d) + 0.5;
    }
    return s;
}

inline double styblinski_tang(const double* x, int n) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) s += (std::pow(x[i], 4.0) - 16.0 * (x[i] * x[i])) + 5.0 * x[i];
    return 0.5 * s;
}

}  // namespace Tolvarine::detail
