#pragma once

#include <cmath>

// Formulas of the unimodal basic functions. Each reads the n coordinates at `x` and the per-coordinate
// factors its BasicF built once; none allocates. Sums run left to right from 0.
namespace Tolvarine::detail {

inline double sphere(const double* x, int n) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) s += x[i] * x[i];
    return s;
}

/// `weight[i]` = 10^(6i/(n-1)), 1 for n = 1.
inline double ellipsoidal(const double* x, int n, const double* weight) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) s += (x[i] * x[i]) * weight[i];
    return s;
}

inline double sum_different_powers(const double* x, int n) {
    constexpr double largest = 1.7976931348623157e308;
    double s = 0.0;
    for (int i = 0; i < n; ++i) {
        double t = 0.0;
        if (x[i] != 0.0) {
            // Through exp and log, so that huge powers saturate instead of overflowing.
            const double y = static_cast<double>(i + 1) * std::log(std::fabs(x[i]));
            t = y >= 709.782712893384 ? largest : std::exp(y);
        }
        if (!std::isfinite(t) || s > largest - t) return largest;
        s += t;
    }
    return s;
}

/// `weight[i]` = 100^(i/(n-1)), 1 for n = 1.
inline double linear_slope(const double* x, int n, const double* weight) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) s += std::fabs(x[i]) * weight[i];
    return s;
}

inline double attractive_sector(const double* x, int n) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) {
        const double t = (x[i] > 0.0 ? 100.0 : 1.0) * x[i];
        s += t * t;
    }
    return std::pow(s, 0.9);
}

/// `weight` as for `ellipsoidal`.
inline double step_ellipsoidal(const double* x, int n, const double* weight) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) {
        const double z = std::fabs(x[i]) > 0.5 ? std::floor(x[i] + 0.5) : std::floor(10.0 * x[i] + 0.5) / 10.0;
        s += (z * z) * weight[i];
    }
    return s;
}

inline double rosenbrock(const double* x, int n) {
    double s = 0.0;
    for (int i = 0; i + 1 < n; ++i) {
        const double z = x[i] + 1.0;
        const double a = z - 1.0;
        const double b = (x[i + 1] + 1.0) - z * z;
        s += a * a + 100.0 * (b * b);
    }
    return s;
}

inline double sharp_ridge(const double* x, int n) {
    double s = 0.0;
    for (int i = 1; i < n; ++i) s += x[i] * x[i];
    return 100.0 * std::sqrt(s) + x[0] * x[0];
}

inline double zakharov(const double* x, int n) {
    double a = 0.0;
    double b = 0.0;
    for (int i = 0; i < n; ++i) {
        a += x[i] * x[i];
        b += (0.5 * static_cast<double>(i + 1)) * x[i];
    }
    return std::pow(b, 4.0) + (b * b + a);
}

inline double dixon_price(const double* x, int n) {
    double s = 0.0;
    for (int i = 1; i < n; ++i) {
        const double t = 2.0 * (x[i] * x[i]) - x[i - 1];
        s += static_cast<double>(i + 1) * (t * t);
    }
    const double a = x[0] - 1.0;
    return a * a + s;
}

inline double bent_cigar(const double* x, int n) {
    double s = x[0] * x[0];
    for (int i = 1; i < n; ++i) s += (x[i] * x[i]) * 1e6;
    return s;
}

inline double happy_cat(const double* x, int n) {
    double r = 0.0;
    double s = 0.0;
    for (int i = 0; i < n; ++i) {
        r += x[i] * x[i];
        s += x[i];
    }
    const double d = n;
    return ((0.5 * r + s) / d + std::pow(std::fabs(r - d), 0.25)) + 0.5;
}

inline double hgbat(const double* x, int n) {
    double r = 0.0;
    double s = 0.0;
    for (int i = 0; i < n; ++i) {
        r += x[i] * x[i];
        s += x[i];
    }
    return ((s + 0.5 * r) / static_cast<double>(n) + std::sqrt(std::fabs(r * r - s * s))) + 0.5;
}

inline double hcf(const double* x, int n) {
    double l = 0.0;
    for (int i = 0; i < n; ++i) l += std::fabs(x[i]);
    return std::exp(l / static_cast<double>(n)) * l;
}

inline double step(const double* x, int n) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) {
        const double t = std::floor(x[i] + 0.5);
        s += t * t;
    }
    return s;
}

inline double quartic(const double* x, int n) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) s += std::pow(x[i], 4.0) * static_cast<double>(i + 1);
    return s;
}

inline double exponential(const double* x, int n) {
    return -std::exp(-0.5 * sphere(x, n));
}

}  // namespace Tolvarine::detail
