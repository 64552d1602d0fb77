#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Tolvarine {

/// Class reported by a coordinate transform; `Mixed` only labels whole functions.
enum class CoordinateTransformClass : std::int32_t {
    None = 0,
    Rotation = 1,
    Affine = 2,
    SubspaceRotation = 3,
    Mixed = 4,
};

/// Class reported by a value transform; `Mixed` only labels whole functions.
enum class ValueTransformClass : std::int32_t {
    None = 0,
    CosineZero = 1,
    Oscillatory = 2,
    Power = 3,
    Huber = 4,
    Log = 5,
    SoftplusThreshold = 6,
    DeadZone = 7,
    Saturating = 8,
    PiecewisePower = 9,
    NoisySmooth = 10,
    Mixed = 11,
};

/// Coordinate transform named in a specification; numbered independently of CoordinateTransformClass.
enum class CoordinateTransformKind : std::int32_t { None = 0, Rotation = 1, Affine = 2, SubspaceRotation = 3 };

/// Value transform named in a specification; numbered independently of ValueTransformClass.
enum class ValueTransformKind : std::int32_t {
    None = 0,
    Power = 1,
    Oscillatory = 2,
    CosineZero = 3,
    Huber = 4,
    Log = 5,
    SoftplusThreshold = 6,
    DeadZone = 7,
    Saturating = 8,
    PiecewisePower = 9,
    NoisySmooth = 10,
};

/// Label text ("NONE", "ROT", "AFF", "SROT", "MIXED"), or "UNKNOWN" for any other value.
std::string to_string(CoordinateTransformClass value);
/// Label text ("NONE", "COSZERO", ..., "NOISY", "MIXED"), or "UNKNOWN" for any other value.
std::string to_string(ValueTransformClass value);

namespace detail {

/// A validated rectangular matrix, kept as rows for callers and as one row-major block for products.
class RowMajorMatrix {
public:
    RowMajorMatrix() = default;
    /// Takes rectangular rows (the caller has checked them).
    explicit RowMajorMatrix(std::vector<std::vector<double>> rows);

    const std::vector<std::vector<double>>& rows() const { return rows_; }
    const double* data() const { return flat_.data(); }
    /// The entries column after column: the layout the kernels read several rows at once from.
    const double* column_data() const { return columns_.data(); }
    int row_count() const { return static_cast<int>(rows_.size()); }
    int column_count() const { return column_count_; }

private:
    std::vector<std::vector<double>> rows_;
    std::vector<double> flat_;
    std::vector<double> columns_;
    int column_count_ = 0;
};

}  // namespace detail

/// Maps a point of a function's box into a component's space: y = M·(x − assigned_xopt) + target_xopt.
/// Immutable; shared as std::shared_ptr<const CoordinateTransform>.
class CoordinateTransform {
public:
    virtual ~CoordinateTransform() = default;

    /// Writes the image of `x` into `y`, resized to output_dimension() (no allocation when it has the capacity);
    /// `y` must be a different vector from `x`. Throws std::invalid_argument when `x` has the wrong length.
    virtual void apply(const std::vector<double>& x, std::vector<double>& y) const = 0;
    /// The same image without checks: reads input_dimension() doubles at `x`, writes output_dimension() at `y`.
    virtual void apply_to(const double* x, double* y) const = 0;
    virtual int input_dimension() const { return input_dimension_; }
    virtual int output_dimension() const { return output_dimension_; }
    virtual CoordinateTransformClass transform_class() const = 0;

    std::uint64_t seed() const { return seed_; }
    const std::vector<double>& assigned_xopt() const { return assigned_xopt_; }
    const std::vector<double>& target_xopt() const { return target_xopt_; }

protected:
    /// Throws std::invalid_argument for a non-positive dimension or an empty or non-finite optimum.
    CoordinateTransform(int input_dimension, int output_dimension, std::vector<double> assigned_xopt,
                        std::vector<double> target_xopt, std::uint64_t seed);

    /// Throws std::invalid_argument "<label> dimension mismatch" when an optimum lacks output_dimension() entries.
    void require_optima_dimension(std::string_view assigned_label, std::string_view target_label) const;

private:
    int input_dimension_;
    int output_dimension_;
    std::vector<double> assigned_xopt_;
    std::vector<double> target_xopt_;
    std::uint64_t seed_;
};

/// Shift only: y = (x − assigned_xopt) + target_xopt.
class IdentityTransform final : public CoordinateTransform {
public:
    /// Throws std::invalid_argument on a bad dimension or optimum.
    IdentityTransform(int dimension, std::vector<double> assigned_xopt, std::vector<double> target_xopt,
                      std::uint64_t seed);

    /// Throws std::invalid_argument "identity transform input dimension mismatch".
    void apply(const std::vector<double>& x, std::vector<double>& y) const override;
    void apply_to(const double* x, double* y) const override;
    CoordinateTransformClass transform_class() const override { return CoordinateTransformClass::None; }
};

/// Full rotation, drawn from the seed or given.
class RotationTransform final : public CoordinateTransform {
public:
    /// Draws the matrix from `seed`; throws std::invalid_argument on a bad dimension or optimum.
    RotationTransform(int dimension, std::vector<double> assigned_xopt, std::vector<double> target_xopt,
                      std::uint64_t seed);
    /// Stores `matrix` unchanged; throws std::invalid_argument also for a misshapen or non-finite matrix.
    RotationTransform(int dimension, std::vector<double> assigned_xopt, std::vector<double> target_xopt,
                      std::uint64_t seed, std::vector<std::vector<double>> matrix);

    /// Throws std::invalid_argument "rotation transform input dimension mismatch".
    void apply(const std::vector<double>& x, std::vector<double>& y) const override;
    void apply_to(const double* x, double* y) const override;
    CoordinateTransformClass transform_class() const override { return CoordinateTransformClass::Rotation; }
    const std::vector<std::vector<double>>& matrix() const { return matrix_.rows(); }

private:
    detail::RowMajorMatrix matrix_;
};

/// Full affine map (rotation with stretched rows), drawn from the seed or given.
class AffineTransform final : public CoordinateTransform {
public:
    /// Draws the matrix from `seed`; throws std::invalid_argument on a bad dimension or optimum.
    AffineTransform(int dimension, std::vector<double> assigned_xopt, std::vector<double> target_xopt,
                    std::uint64_t seed);
    /// Stores `matrix` unchanged; throws std::invalid_argument also for a misshapen or non-finite matrix.
    AffineTransform(int dimension, std::vector<double> assigned_xopt, std::vector<double> target_xopt,
                    std::uint64_t seed, std::vector<std::vector<double>> matrix);

    /// Throws std::invalid_argument "affine transform input dimension mismatch".
    void apply(const std::vector<double>& x, std::vector<double>& y) const override;
    void apply_to(const double* x, double* y) const override;
    CoordinateTransformClass transform_class() const override { return CoordinateTransformClass::Affine; }
    const std::vector<std::vector<double>>& matrix() const { return matrix_.rows(); }

private:
    detail::RowMajorMatrix matrix_;
};

/// Rotation of the selected coordinates; the output has one entry per selected index, in their order.
class SubspaceRotationTransform final : public CoordinateTransform {
public:
    /// Draws the k × k matrix from `seed`; throws std::invalid_argument on a bad dimension, index or optimum.
    SubspaceRotationTransform(int input_dimension, std::vector<int> selected_indices, std::vector<double> assigned_xopt,
                              std::vector<double> target_xopt, std::uint64_t seed);
    /// Stores `matrix` unchanged; throws std::invalid_argument also for a misshapen or non-finite matrix.
    SubspaceRotationTransform(int input_dimension, std::vector<int> selected_indices, std::vector<double> assigned_xopt,
                              std::vector<double> target_xopt, std::uint64_t seed,
                              std::vector<std::vector<double>> matrix);

    /// Throws std::invalid_argument "subspace rotation transform input dimension mismatch".
    void apply(const std::vector<double>& x, std::vector<double>& y) const override;
    void apply_to(const double* x, double* y) const override;
    CoordinateTransformClass transform_class() const override { return CoordinateTransformClass::SubspaceRotation; }
    const std::vector<int>& selected_indices() const { return selected_indices_; }
    const std::vector<std::vector<double>>& matrix() const { return matrix_.rows(); }

private:
    void check_selected_indices() const;

    std::vector<int> selected_indices_;
    detail::RowMajorMatrix matrix_;
};

/// Reshapes a component's excess value u ≥ 0 into a non-negative value that is 0 at u = 0.
/// Immutable; shared as std::shared_ptr<const ValueTransform>.
class ValueTransform {
public:
    virtual ~ValueTransform() = default;

    virtual ValueTransformClass transform_class() const = 0;
    /// The formula with its light guard; throws std::invalid_argument "value transform input must be nonnegative"
    /// for u below −1e-12 or NaN, and turns infinity and NaN results into the largest finite double
    /// (the identity returns u unchanged and unchecked).
    virtual double raw_apply(double u) const = 0;
    /// The positional parameters in the order a specification lists them; empty for the identity.
    virtual std::vector<double> parameters() const { return {}; }

    /// Checked evaluation; throws std::invalid_argument "value transform input must be nonnegative (u=…)" or
    /// "value transform output must be nonnegative (f(u)=…)".
    double apply(double u) const;
};

class IdentityValueTransform final : public ValueTransform {
public:
    ValueTransformClass transform_class() const override { return ValueTransformClass::None; }
    double raw_apply(double u) const override { return u; }
};

/// 1 − cos(u·alpha).
class CosineZeroValueTransform final : public ValueTransform {
public:
    /// Throws std::invalid_argument unless alpha is finite and positive.
    explicit CosineZeroValueTransform(double alpha);
    ValueTransformClass transform_class() const override { return ValueTransformClass::CosineZero; }
    double raw_apply(double u) const override;
    std::vector<double> parameters() const override { return {alpha_}; }
    double alpha() const { return alpha_; }

private:
    double alpha_;
};

/// (sin(alpha·u)·epsilon + 1)·u.
class OscillatoryValueTransform final : public ValueTransform {
public:
    /// Throws std::invalid_argument unless both are finite, 0 ≤ epsilon < 1 and alpha ≥ 0.
    OscillatoryValueTransform(double epsilon, double alpha);
    ValueTransformClass transform_class() const override { return ValueTransformClass::Oscillatory; }
    double raw_apply(double u) const override;
    std::vector<double> parameters() const override { return {epsilon_, alpha_}; }
    double epsilon() const { return epsilon_; }
    double alpha() const { return alpha_; }

private:
    double epsilon_;
    double alpha_;
};

/// alpha·u^p.
class PowerValueTransform final : public ValueTransform {
public:
    /// Throws std::invalid_argument unless both are finite and positive.
    PowerValueTransform(double alpha, double p);
    ValueTransformClass transform_class() const override { return ValueTransformClass::Power; }
    double raw_apply(double u) const override;
    std::vector<double> parameters() const override { return {alpha_, p_}; }
    double alpha() const { return alpha_; }
    double p() const { return p_; }

private:
    double alpha_;
    double p_;
};

/// Quadratic up to delta, linear beyond.
class HuberValueTransform final : public ValueTransform {
public:
    /// Throws std::invalid_argument unless delta is finite and positive.
    explicit HuberValueTransform(double delta);
    ValueTransformClass transform_class() const override { return ValueTransformClass::Huber; }
    double raw_apply(double u) const override;
    std::vector<double> parameters() const override { return {delta_}; }
    double delta() const { return delta_; }

private:
    double delta_;
};

/// log1p(u·alpha)/alpha.
class LogValueTransform final : public ValueTransform {
public:
    /// Throws std::invalid_argument unless alpha is finite and positive.
    explicit LogValueTransform(double alpha);
    ValueTransformClass transform_class() const override { return ValueTransformClass::Log; }
    double raw_apply(double u) const override;
    std::vector<double> parameters() const override { return {alpha_}; }
    double alpha() const { return alpha_; }

private:
    double alpha_;
};

/// Softplus step around tau, shifted to 0 at u = 0.
class SoftplusThresholdValueTransform final : public ValueTransform {
public:
    /// Throws std::invalid_argument unless both are finite, tau ≥ 0 and alpha > 0.
    SoftplusThresholdValueTransform(double tau, double alpha);
    ValueTransformClass transform_class() const override { return ValueTransformClass::SoftplusThreshold; }
    double raw_apply(double u) const override;
    std::vector<double> parameters() const override { return {tau_, alpha_}; }
    double tau() const { return tau_; }
    double alpha() const { return alpha_; }

private:
    double tau_;
    double alpha_;
};

/// max(u − tau, 0)^p.
class DeadZoneValueTransform final : public ValueTransform {
public:
    /// Throws std::invalid_argument unless both are finite, tau ≥ 0 and p > 0.
    DeadZoneValueTransform(double tau, double p);
    ValueTransformClass transform_class() const override { return ValueTransformClass::DeadZone; }
    double raw_apply(double u) const override;
    std::vector<double> parameters() const override { return {tau_, p_}; }
    double tau() const { return tau_; }
    double p() const { return p_; }

private:
    double tau_;
    double p_;
};

/// cap·u/(u + c), approaching cap from below.
class SaturatingValueTransform final : public ValueTransform {
public:
    /// Throws std::invalid_argument unless both are finite and positive.
    SaturatingValueTransform(double cap, double c);
    ValueTransformClass transform_class() const override { return ValueTransformClass::Saturating; }
    double raw_apply(double u) const override;
    std::vector<double> parameters() const override { return {cap_, c_}; }
    double cap() const { return cap_; }
    double c() const { return c_; }

private:
    double cap_;
    double c_;
};

/// u^p1 up to tau, continued by (u − tau)^p2 beyond.
class PiecewisePowerValueTransform final : public ValueTransform {
public:
    /// Throws std::invalid_argument unless all three are finite and positive.
    PiecewisePowerValueTransform(double tau, double p1, double p2);
    ValueTransformClass transform_class() const override { return ValueTransformClass::PiecewisePower; }
    double raw_apply(double u) const override;
    std::vector<double> parameters() const override { return {tau_, p1_, p2_}; }
    double tau() const { return tau_; }
    double p1() const { return p1_; }
    double p2() const { return p2_; }

private:
    double tau_;
    double p1_;
    double p2_;
};

/// u scaled by 1 + epsilon·(product of two sines): smooth deterministic ripples.
class NoisySmoothValueTransform final : public ValueTransform {
public:
    /// Throws std::invalid_argument unless both are finite, 0 ≤ epsilon < 1 and alpha ≥ 0.
    NoisySmoothValueTransform(double epsilon, double alpha);
    ValueTransformClass transform_class() const override { return ValueTransformClass::NoisySmooth; }
    double raw_apply(double u) const override;
    std::vector<double> parameters() const override { return {epsilon_, alpha_}; }
    double epsilon() const { return epsilon_; }
    double alpha() const { return alpha_; }

private:
    double epsilon_;
    double alpha_;
};

}  // namespace Tolvarine
