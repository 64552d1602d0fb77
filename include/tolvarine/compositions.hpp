#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tolvarine {

/// Class reported by a composition; each value equals the composition kind that builds it.
enum class CompositionClass : std::int32_t {
    None = 0,
    CpmWeightedSum = 1,
    CpmPowerMean = 2,
    CpmLevelWell = 3,
    CpmMax = 4,
    CpmSmoothMax = 5,
    CpmConstraintPenalty = 6,
    CpmLexicographic = 7,
    CpmProduct = 8,
    CpmMaxPlusMean = 9,
    CpmCvar = 10,
    DpmSoftmax = 11,
    DpmBgSoftmax = 12,
};

/// Composition named in a specification; the composition built reports the same number as its class.
enum class CompositionKind : std::int32_t {
    None = 0,
    CpmWeightedSum = 1,
    CpmPowerMean = 2,
    CpmLevelWell = 3,
    CpmMax = 4,
    CpmSmoothMax = 5,
    CpmConstraintPenalty = 6,
    CpmLexicographic = 7,
    CpmProduct = 8,
    CpmMaxPlusMean = 9,
    CpmCvar = 10,
    DpmSoftmax = 11,
    DpmBgSoftmax = 12,
};

/// How the components of a composition relate: none, one common optimum point, or distinct centres.
enum class CompositionMode : std::int32_t { None = 0, CommonPoint = 1, Deceptive = 2 };

/// Label text of a composition class ("NONE", "CPM-SUM", ..., "DPM-BGSOFTMAX"); "UNKNOWN" for any other value.
std::string to_string(CompositionClass value);

/// Combines the component values at one point into one value. Immutable; shared as a pointer to const.
class CompositionFunction {
public:
    virtual ~CompositionFunction() = default;
    virtual CompositionClass composition_class() const = 0;
    /// The combination itself, behind the common checks of `apply`.
    virtual double raw_apply(const std::vector<double>& x, const std::vector<double>& values) const = 0;

    /// Composed value of `values` at point `x`; throws std::invalid_argument for empty values, an empty point,
    /// or the class's own argument checks.
    double apply(const std::vector<double>& x, const std::vector<double>& values) const;

protected:
    CompositionFunction() = default;
    CompositionFunction(const CompositionFunction&) = default;
    CompositionFunction& operator=(const CompositionFunction&) = default;
};

/// Compositions of components that share one optimum point: they look at the values only.
class CommonPointComposition : public CompositionFunction {
public:
    /// Throws std::invalid_argument for empty values; `x` is not used.
    double raw_apply(const std::vector<double>& x, const std::vector<double>& values) const final;
    virtual double common_raw_apply(const std::vector<double>& values) const = 0;
};

/// The value of the single component; throws std::invalid_argument for any other count.
class NoneComposition final : public CommonPointComposition {
public:
    CompositionClass composition_class() const override { return CompositionClass::None; }
    double common_raw_apply(const std::vector<double>& values) const override;
};

/// Sum of weight times value; the weights are not normalised.
class WeightedSumComposition final : public CommonPointComposition {
public:
    /// Throws std::invalid_argument for no weights or a non-finite or negative weight.
    explicit WeightedSumComposition(std::vector<double> weights);
    /// Unit weights; throws std::invalid_argument for a count below 1.
    explicit WeightedSumComposition(int component_count);

    CompositionClass composition_class() const override { return CompositionClass::CpmWeightedSum; }
    /// Throws std::invalid_argument when the value count differs from the weight count.
    double common_raw_apply(const std::vector<double>& values) const override;

private:
    std::vector<double> weights_;
};

/// (Σ w_i·v_i^p)^(1/p), not divided by the total weight.
class PowerMeanComposition final : public CommonPointComposition {
public:
    /// Throws std::invalid_argument for bad weights or a non-finite or non-positive exponent.
    PowerMeanComposition(std::vector<double> weights, double exponent);
    /// Unit weights; throws std::invalid_argument for a count below 1 or a bad exponent.
    PowerMeanComposition(int component_count, double exponent);

    CompositionClass composition_class() const override { return CompositionClass::CpmPowerMean; }
    /// Throws std::invalid_argument for a count mismatch or a negative value.
    double common_raw_apply(const std::vector<double>& values) const override;

private:
    std::vector<double> weights_;
    double exponent_;
};

/// Weighted sum S reshaped into (sin(alpha·S)·epsilon + 1)·S.
class LevelWellComposition final : public CommonPointComposition {
public:
    /// Throws std::invalid_argument for bad weights, epsilon outside [0, 1) or a negative alpha.
    LevelWellComposition(std::vector<double> weights, double epsilon, double alpha);
    /// Unit weights; throws std::invalid_argument for a count below 1, epsilon outside [0, 1) or a negative alpha.
    LevelWellComposition(int component_count, double epsilon, double alpha);

    CompositionClass composition_class() const override { return CompositionClass::CpmLevelWell; }
    /// Throws std::invalid_argument when the value count differs from the weight count.
    double common_raw_apply(const std::vector<double>& values) const override;

private:
    std::vector<double> weights_;
    double epsilon_;
    double alpha_;
};

/// The largest value.
class MaxComposition final : public CommonPointComposition {
public:
    CompositionClass composition_class() const override { return CompositionClass::CpmMax; }
    double common_raw_apply(const std::vector<double>& values) const override;
};

/// Log-sum-exp smoothing of the maximum, exact for equal values.
class SmoothMaxComposition final : public CommonPointComposition {
public:
    /// Throws std::invalid_argument for a non-finite or non-positive beta.
    explicit SmoothMaxComposition(double beta);

    CompositionClass composition_class() const override { return CompositionClass::CpmSmoothMax; }
    double common_raw_apply(const std::vector<double>& values) const override;

private:
    double beta_;
};

/// The first value plus rho times a power of each later value.
class ConstraintPenaltyComposition final : public CommonPointComposition {
public:
    /// Throws std::invalid_argument for a non-finite or negative rho or a non-finite or non-positive exponent.
    ConstraintPenaltyComposition(double rho, double exponent);

    CompositionClass composition_class() const override { return CompositionClass::CpmConstraintPenalty; }
    /// Throws std::invalid_argument for a negative value after the first.
    double common_raw_apply(const std::vector<double>& values) const override;

private:
    double rho_;
    double exponent_;
};

/// Values weighted by powers of the decay: earlier components dominate.
class LexicographicComposition final : public CommonPointComposition {
public:
    /// Throws std::invalid_argument for a decay that is not finite or outside [0, 1].
    explicit LexicographicComposition(double decay);

    CompositionClass composition_class() const override { return CompositionClass::CpmLexicographic; }
    double common_raw_apply(const std::vector<double>& values) const override;

private:
    double decay_;
};

/// (Π (alpha·v_i + 1) − 1)/alpha, saturating at the largest double on overflow.
class ProductComposition final : public CommonPointComposition {
public:
    /// Throws std::invalid_argument for a non-finite or non-positive alpha.
    explicit ProductComposition(double alpha);

    CompositionClass composition_class() const override { return CompositionClass::CpmProduct; }
    double common_raw_apply(const std::vector<double>& values) const override;

private:
    double alpha_;
};

/// Blend of the mean and the maximum: (1 − lambda)·mean + lambda·max.
class MaxPlusMeanComposition final : public CommonPointComposition {
public:
    /// Throws std::invalid_argument for a lambda that is not finite or outside [0, 1].
    explicit MaxPlusMeanComposition(double lambda);

    CompositionClass composition_class() const override { return CompositionClass::CpmMaxPlusMean; }
    double common_raw_apply(const std::vector<double>& values) const override;

private:
    double lambda_;
};

/// Mean of the ceil(m·quantile) largest values.
class CvarComposition final : public CommonPointComposition {
public:
    /// Throws std::invalid_argument for a quantile that is not finite or outside (0, 1].
    explicit CvarComposition(double quantile);

    CompositionClass composition_class() const override { return CompositionClass::CpmCvar; }
    double common_raw_apply(const std::vector<double>& values) const override;

private:
    double quantile_;
};

/// Compositions of components centred at distinct points: they look at the point as well as the values.
class DeceptivePointComposition : public CompositionFunction {
public:
    /// Throws std::invalid_argument for empty values or an empty point.
    double raw_apply(const std::vector<double>& x, const std::vector<double>& values) const final;
    virtual double deceptive_raw_apply(const std::vector<double>& x, const std::vector<double>& values) const = 0;
};

/// Softmax of the negative scaled distances to the centres; the first centre is never damped.
class DeceptiveSoftmaxComposition final : public DeceptivePointComposition {
public:
    /// Empty biases mean all zero. Throws std::invalid_argument for no centres, a bias count other than one per
    /// centre, a first bias farther than 1e-12 from zero, a negative or non-finite bias, a negative or non-finite
    /// sharpness, or centres of differing dimensions or with non-finite entries.
    DeceptiveSoftmaxComposition(std::vector<std::vector<double>> centers, double sharpness, std::vector<double> biases);

    CompositionClass composition_class() const override { return CompositionClass::DpmSoftmax; }
    /// Throws std::invalid_argument when the value count differs from the centre count or the point's
    /// length from the centres' dimension.
    double deceptive_raw_apply(const std::vector<double>& x, const std::vector<double>& values) const override;

private:
    std::vector<std::vector<double>> centers_;
    std::vector<double> biases_;
    double sharpness_;
};

/// The softmax composition plus a uniform background mixture that grows away from every centre.
class DeceptiveBgSoftmaxComposition final : public DeceptivePointComposition {
public:
    /// Empty biases mean all zero. Throws std::invalid_argument like the softmax composition, and for a
    /// negative or non-finite background strength or background sharpness.
    DeceptiveBgSoftmaxComposition(std::vector<std::vector<double>> centers, double sharpness,
                                  double background_strength, double background_sharpness, std::vector<double> biases);

    CompositionClass composition_class() const override { return CompositionClass::DpmBgSoftmax; }
    /// Throws std::invalid_argument when the value count differs from the centre count or the point's
    /// length from the centres' dimension.
    double deceptive_raw_apply(const std::vector<double>& x, const std::vector<double>& values) const override;

private:
    std::vector<std::vector<double>> centers_;
    std::vector<double> biases_;
    double sharpness_;
    double background_strength_;
    double background_sharpness_;
};

/// Weighted sum with `component_count` unit weights; throws std::invalid_argument for a count below 1.
std::shared_ptr<const WeightedSumComposition> make_weighted_sum(int component_count);

}  // namespace Tolvarine
