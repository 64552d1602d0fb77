#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "tolvarine/core.hpp"
#include "tolvarine/transforms.hpp"
#include "transforms/value_formulas.hpp"
#include "transforms/value_kinds.hpp"

namespace Tolvarine {

namespace {

// "nan" regardless of the sign bit, which printf would show as "-nan".
std::string number_text(double value) {
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value > 0.0 ? "inf" : "-inf";
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

// The frame shared by every shaping formula: reject clearly negative input, clamp the rest to 0, guard the result.
template <class Formula>
double guarded(double u, const Formula& formula) {
    detail::require(u >= -detail::negative_round_off, "value transform input must be nonnegative");
    return detail::guard_transformed_value(formula(std::max(u, 0.0)));
}

}  // namespace

double detail::value_power(double x, double q) {
    if (x == 0.0) {
        return 0.0;
    }
    if (q == 1.0) {
        return x;
    }
    if (q == 2.0) {
        return x * x;
    }
    if (q == 0.5) {
        return std::sqrt(x);
    }
    return std::pow(x, q);
}

double detail::softplus(double t) {
    if (t > 40.0) {
        return t;
    }
    if (t < -40.0) {
        return std::exp(t);
    }
    return std::log1p(std::exp(t));
}

double detail::guard_transformed_value(double f) {
    if (!std::isfinite(f)) {
        return detail::largest_double;
    }
    if (f >= -detail::negative_round_off && f < 0.0) {
        return 0.0;
    }
    return f;
}

std::string to_string(ValueTransformClass value) {
    if (value == ValueTransformClass::Mixed) {
        return "MIXED";
    }
    const auto* row = detail::class_row(value);
    return row != nullptr ? std::string(row->label) : "UNKNOWN";
}

double ValueTransform::apply(double u) const {
    if (u >= -detail::negative_round_off && u < 0.0) {
        u = 0.0;
    }
    if (!(u >= 0.0)) {
        detail::throw_invalid_argument("value transform input must be nonnegative (u=" + number_text(u) + ")");
    }
    const double v = detail::guard_transformed_value(raw_apply(u));
    if (v < 0.0) {
        detail::throw_invalid_argument("value transform output must be nonnegative (f(u)=" + number_text(v) + ")");
    }
    return v;
}

CosineZeroValueTransform::CosineZeroValueTransform(double alpha) : alpha_(alpha) {
    detail::require(std::isfinite(alpha_), "cosine-zero alpha must be finite");
    detail::require(alpha_ > 0.0, "cosine-zero alpha must be positive");
}

double CosineZeroValueTransform::raw_apply(double u) const {
    return guarded(u, [this](double v) { return detail::cosine_zero_value(v, alpha_); });
}

OscillatoryValueTransform::OscillatoryValueTransform(double epsilon, double alpha) : epsilon_(epsilon), alpha_(alpha) {
    detail::require(std::isfinite(epsilon_), "oscillatory epsilon must be finite");
    detail::require(std::isfinite(alpha_), "oscillatory alpha must be finite");
    detail::require(epsilon_ >= 0.0 && epsilon_ < 1.0, "oscillatory epsilon must be in [0, 1)");
    detail::require(alpha_ >= 0.0, "oscillatory alpha must be nonnegative");
}

double OscillatoryValueTransform::raw_apply(double u) const {
    return guarded(u, [this](double v) { return detail::oscillatory_value(v, epsilon_, alpha_); });
}

PowerValueTransform::PowerValueTransform(double alpha, double p) : alpha_(alpha), p_(p) {
    detail::require(std::isfinite(alpha_), "power transform alpha must be finite");
    detail::require(std::isfinite(p_), "power transform exponent must be finite");
    detail::require(alpha_ > 0.0, "power transform alpha must be positive");
    detail::require(p_ > 0.0, "power transform exponent must be positive");
    detail::require(p_ <= detail::max_exponent, "power transform exponent must not exceed 16");
}

double PowerValueTransform::raw_apply(double u) const {
    return guarded(u, [this](double v) { return detail::power_value(v, alpha_, p_); });
}

HuberValueTransform::HuberValueTransform(double delta) : delta_(delta) {
    detail::require(std::isfinite(delta_), "huber delta must be finite");
    detail::require(delta_ > 0.0, "huber delta must be positive");
}

double HuberValueTransform::raw_apply(double u) const {
    return guarded(u, [this](double v) { return detail::huber_value(v, delta_); });
}

LogValueTransform::LogValueTransform(double alpha) : alpha_(alpha) {
    detail::require(std::isfinite(alpha_), "log transform alpha must be finite");
    detail::require(alpha_ > 0.0, "log transform alpha must be positive");
}

double LogValueTransform::raw_apply(double u) const {
    return guarded(u, [this](double v) { return detail::log_value(v, alpha_); });
}

SoftplusThresholdValueTransform::SoftplusThresholdValueTransform(double tau, double alpha) : tau_(tau), alpha_(alpha) {
    detail::require(std::isfinite(tau_), "softplus-threshold tau must be finite");
    detail::require(std::isfinite(alpha_), "softplus-threshold alpha must be finite");
    detail::require(tau_ >= 0.0, "softplus-threshold tau must be nonnegative");
    detail::require(alpha_ > 0.0, "softplus-threshold alpha must be positive");
}

double SoftplusThresholdValueTransform::raw_apply(double u) const {
    return guarded(u, [this](double v) { return detail::softplus_threshold_value(v, tau_, alpha_); });
}

DeadZoneValueTransform::DeadZoneValueTransform(double tau, double p) : tau_(tau), p_(p) {
    detail::require(std::isfinite(tau_), "dead-zone tau must be finite");
    detail::require(std::isfinite(p_), "dead-zone exponent must be finite");
    detail::require(tau_ >= 0.0, "dead-zone tau must be nonnegative");
    detail::require(p_ > 0.0, "dead-zone exponent must be positive");
    detail::require(p_ <= detail::max_exponent, "dead-zone exponent must not exceed 16");
}

double DeadZoneValueTransform::raw_apply(double u) const {
    return guarded(u, [this](double v) { return detail::dead_zone_value(v, tau_, p_); });
}

SaturatingValueTransform::SaturatingValueTransform(double cap, double c) : cap_(cap), c_(c) {
    detail::require(std::isfinite(cap_), "saturating cap must be finite");
    detail::require(std::isfinite(c_), "saturating c must be finite");
    detail::require(cap_ > 0.0, "saturating cap must be positive");
    detail::require(c_ > 0.0, "saturating c must be positive");
}

double SaturatingValueTransform::raw_apply(double u) const {
    return guarded(u, [this](double v) { return detail::saturating_value(v, cap_, c_); });
}

PiecewisePowerValueTransform::PiecewisePowerValueTransform(double tau, double p1, double p2)
    : tau_(tau), p1_(p1), p2_(p2) {
    detail::require(std::isfinite(tau_), "piecewise-power tau must be finite");
    detail::require(std::isfinite(p1_), "piecewise-power p1 must be finite");
    detail::require(std::isfinite(p2_), "piecewise-power p2 must be finite");
    detail::require(tau_ > 0.0, "piecewise-power tau must be positive");
    detail::require(p1_ > 0.0, "piecewise-power p1 must be positive");
    detail::require(p2_ > 0.0, "piecewise-power p2 must be positive");
    detail::require(p1_ <= detail::max_exponent, "piecewise-power p1 must not exceed 16");
    detail::require(p2_ <= detail::max_exponent, "piecewise-power p2 must not exceed 16");
}

double PiecewisePowerValueTransform::raw_apply(double u) const {
    return guarded(u, [this](double v) { return detail::piecewise_power_value(v, tau_, p1_, p2_); });
}

NoisySmoothValueTransform::NoisySmoothValueTransform(double epsilon, double alpha) : epsilon_(epsilon), alpha_(alpha) {
    detail::require(std::isfinite(epsilon_), "noisy-smooth epsilon must be finite");
    detail::require(std::isfinite(alpha_), "noisy-smooth alpha must be finite");
    detail::require(epsilon_ >= 0.0 && epsilon_ < 1.0, "noisy-smooth epsilon must be in [0, 1)");
    detail::require(alpha_ >= 0.0, "noisy-smooth alpha must be nonnegative");
}

double NoisySmoothValueTransform::raw_apply(double u) const {
    return guarded(u, [this](double v) { return detail::noisy_smooth_value(v, epsilon_, alpha_); });
}

}  // namespace Tolvarine
