/*
 * Checks coordinate transforms, which take a point x to an output y around a target, and value
 * transforms, which take a nonnegative number u to another. Failing calls sit in tables of name,
 * lambda and message, and a shared helper runs each row and compares the exact exception type and
 * the whole text. Numeric results are compared with EXPECT_EQ and no tolerance, so expected values
 * repeat the order of floating-point steps the transforms must keep. Matrix products are checked
 * against a plain scalar loop, and tests that cover each value transform class draw on one common
 * list. The kernel test changes which variant is in use, so it sets one again before it ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/kernels.hpp"
#include "test_support.hpp"
#include "tolvarine/core.hpp"
#include "tolvarine/transforms.hpp"

namespace Tolvarine {
namespace {

using Matrix = std::vector<std::vector<double>>;

using test_support::ErrorCase;
using test_support::expect_invalid_arguments;
using test_support::inf;
using test_support::largest;
using test_support::nan;

// The order every matrix transform must keep: t_i, then each term added left to right.
std::vector<double> reference_product(const Matrix& m, const std::vector<double>& differences,
                                      const std::vector<double>& target) {
    // The result takes its length from target, while the loop below runs over the rows of m.
    // Callers must pass as many rows as target has entries, and rows at least as long as
    // differences, because nothing here checks the bounds.
    std::vector<double> y(target.size());
    for (std::size_t i = 0; i < m.size(); ++i) {
        // The sum begins at the target value and not at zero. Floating-point addition is not
        // associative, so adding target[i] at the end could round differently and fail the exact
        // comparisons made with this result.
        double s = target[i];
        for (std::size_t j = 0; j < differences.size(); ++j) {
            s += differences[j] * m[i][j];
        }
        y[i] = s;
    }
    return y;
}

std::vector<double> ramp(int n, double start, double step) {
    // n must not be negative, since the cast to std::size_t would turn it into a huge length.
    std::vector<double> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Each entry is computed from its index and not from the entry before it, so rounding
        // errors do not build up along the vector. With start -3.0 and step 0.37 the first entries
        // are about -3.0, -2.63 and -2.26.
        v[static_cast<std::size_t>(i)] = start + step * i;
    }
    return v;
}

// The casts build enum values that no label covers, to check that to_string falls back to
// "UNKNOWN" for them.
TEST(TransformClassLabels, LabelTexts) {
    const std::vector<std::pair<CoordinateTransformClass, std::string>> coordinate = {
        {CoordinateTransformClass::None, "NONE"},   {CoordinateTransformClass::Rotation, "ROT"},
        {CoordinateTransformClass::Affine, "AFF"},  {CoordinateTransformClass::SubspaceRotation, "SROT"},
        {CoordinateTransformClass::Mixed, "MIXED"}, {static_cast<CoordinateTransformClass>(7), "UNKNOWN"},
    };
    // The name value exists only inside this loop, so the vector declared with the same name below
    // does not clash with it.
    for (const auto& [value, text] : coordinate) {
        EXPECT_EQ(to_string(value), text);
    }
    // Two unlabelled numbers are tried here, one far above the classes and one negative, so a
    // lookup that guards only its upper end would be caught.
    const std::vector<std::pair<ValueTransformClass, std::string>> value = {
        {ValueTransformClass::None, "NONE"},
        {ValueTransformClass::CosineZero, "COSZERO"},
        {ValueTransformClass::Oscillatory, "OSC"},
        {ValueTransformClass::Power, "POWER"},
        {ValueTransformClass::Huber, "HUBER"},
        {ValueTransformClass::Log, "LOG"},
        {ValueTransformClass::SoftplusThreshold, "SPTHRESH"},
        {ValueTransformClass::DeadZone, "DEADZONE"},
        {ValueTransformClass::Saturating, "SAT"},
        {ValueTransformClass::PiecewisePower, "PWP"},
        {ValueTransformClass::NoisySmooth, "NOISY"},
        {ValueTransformClass::Mixed, "MIXED"},
        {static_cast<ValueTransformClass>(1000), "UNKNOWN"},  // a number no class takes
        {static_cast<ValueTransformClass>(-1), "UNKNOWN"},
    };
    for (const auto& [klass, text] : value) {
        EXPECT_EQ(to_string(klass), text);
    }
}

// Many rows hold two faults at once, and the expected message fixes which one is reported. The
// order is dimensions, empty optima, non-finite optima, then wrong lengths, and the optima come
// before the matrix. Selected indices are scanned from left to right: {1, 1, 7} stops at the
// second 1 as a duplicate, while {7, 1, 1} stops at 7 as out of range. Moving a check in a
// constructor changes the message and fails the matching row.
TEST(CoordinateTransformConstruction, ChecksInOrder) {
    // Valid arguments for the rows that need the fault to lie elsewhere. The lambdas capture them
    // by reference, which holds because the table is run before this test returns.
    const std::vector<double> z2 = {0.0, 0.0};
    const Matrix i2 = {{1.0, 0.0}, {0.0, 1.0}};
    // clang-format off
    expect_invalid_arguments({
        {"input dimension before empty optima", [] { IdentityTransform(0, {}, {}, 0); },
         "coordinate transform input dimension must be positive"},
        {"empty selection", [] { SubspaceRotationTransform(3, {}, {}, {}, 0); },
         "coordinate transform output dimension must be positive"},
        {"empty assigned before non-finite target", [] { RotationTransform(2, {}, {nan}, 0); },
         "coordinate transform assigned_xopt must not be empty"},
        {"empty target before non-finite assigned", [] { AffineTransform(2, {nan}, {}, 0); },
         "coordinate transform target_xopt must not be empty"},
        {"non-finite assigned before wrong length", [] { IdentityTransform(2, {inf}, {nan}, 0); },
         "coordinate transform assigned_xopt entries must be finite"},
        {"non-finite target", [] { IdentityTransform(2, {0.0, 0.0}, {0.0, -inf}, 0); },
         "coordinate transform target_xopt entries must be finite"},
        {"identity assigned", [] { IdentityTransform(2, {0.0}, {0.0}, 0); },
         "identity transform assigned_xopt dimension mismatch"},
        {"identity target", [&] { IdentityTransform(2, z2, {0.0, 0.0, 0.0}, 0); },
         "identity transform target_xopt dimension mismatch"},
        {"rotation assigned before matrix", [] { RotationTransform(2, {0.0}, {0.0}, 0, {}); },
         "rotation transform assigned_xopt dimension mismatch"},
        {"rotation target", [&] { RotationTransform(2, z2, {0.0}, 0); },
         "rotation transform target_xopt dimension mismatch"},
        {"affine assigned", [&] { AffineTransform(2, {0.0}, z2, 0, i2); },
         "affine transform assigned_xopt dimension mismatch"},
        {"affine target", [&] { AffineTransform(2, z2, {0.0}, 0); }, "affine transform target_xopt dimension mismatch"},
        {"index out of range", [] { SubspaceRotationTransform(3, {3}, {0.0}, {0.0}, 0); },
         "subspace rotation selected index out of range"},
        {"negative index", [] { SubspaceRotationTransform(3, {-1}, {0.0}, {0.0}, 0); },
         "subspace rotation selected index out of range"},
        {"duplicate before a later bad index", [] { SubspaceRotationTransform(3, {1, 1, 7}, {0.0}, {0.0}, 0); },
         "subspace rotation selected indices must be unique"},
        {"bad index before a later duplicate", [] { SubspaceRotationTransform(3, {7, 1, 1}, {0.0}, {0.0}, 0); },
         "subspace rotation selected index out of range"},
        {"subspace assigned", [] { SubspaceRotationTransform(3, {2, 0}, {0.0, 0.0, 0.0}, {0.0, 0.0}, 0); },
         "subspace rotation assigned_xopt dimension mismatch"},
        {"subspace target", [&] { SubspaceRotationTransform(3, {2, 0}, z2, {0.0}, 0); },
         "subspace rotation target_xopt dimension mismatch"},
    });
    // clang-format on
}

// Matrix rows are checked one at a time, length first and entries second, before the next row is
// looked at. In the second case row 1 is short and row 2 holds a NaN, so the column count is
// reported; in the third, row 1 holds an infinity and row 2 is short, so the entry is reported.
// Checking all lengths first would break the third case. For a subspace the matrix is k by k, with
// k the number of selected indices, here 2 and not 3.
TEST(CoordinateTransformConstruction, GivenMatrixChecks) {
    // The optima are finite and of the right length, so construction gets past their checks and
    // reaches those of the matrix.
    const std::vector<double> z2 = {0.0, 0.0};
    const std::vector<double> z3 = {0.0, 0.0, 0.0};
    // clang-format off
    expect_invalid_arguments({
        {"rotation rows", [&] { RotationTransform(3, z3, z3, 0, {{1.0, 0.0}, {0.0, 1.0}}); },
         "rotation transform matrix row count mismatch"},
        {"row length before later non-finite row",
         [&] { RotationTransform(3, z3, z3, 0, {{1.0, 0.0, 0.0}, {0.0, 1.0}, {nan, 0.0, 1.0}}); },
         "rotation transform matrix column count mismatch"},
        {"non-finite entry before later short row",
         [&] { RotationTransform(3, z3, z3, 0, {{1.0, 0.0, 0.0}, {0.0, inf, 0.0}, {1.0}}); },
         "rotation transform matrix entries must be finite"},
        {"affine rows", [&] { AffineTransform(2, z2, z2, 0, {}); }, "affine transform matrix row count mismatch"},
        {"affine columns", [&] { AffineTransform(2, z2, z2, 0, {{1.0, 0.0, 0.0}, {0.0, 1.0}}); },
         "affine transform matrix column count mismatch"},
        {"affine entries", [&] { AffineTransform(2, z2, z2, 0, {{1.0, nan}, {0.0, 1.0}}); },
         "affine transform matrix entries must be finite"},
        {"subspace rows", [&] { SubspaceRotationTransform(3, {2, 0}, z2, z2, 0, {{1.0, 0.0}}); },
         "subspace rotation transform matrix row count mismatch"},
        {"subspace rows are k long, not input long",
         [&] { SubspaceRotationTransform(3, {2, 0}, z2, z2, 0, {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}}); },
         "subspace rotation transform matrix column count mismatch"},
        {"subspace entries", [&] { SubspaceRotationTransform(3, {2, 0}, z2, z2, 0, {{1.0, 0.0}, {0.0, -inf}}); },
         "subspace rotation transform matrix entries must be finite"},
    });
    // clang-format on
}

// Construction succeeds in each row and the error comes from apply. The subspace case passes two
// coordinates, which equals its output length, and must still fail because apply expects the full
// point of three.
TEST(CoordinateTransformApply, WrongInputLength) {
    const std::vector<double> z2 = {0.0, 0.0};
    std::vector<double> y;
    const std::vector<double> x3 = {0.0, 0.0, 0.0};
    // clang-format off
    expect_invalid_arguments({
        {"identity", [&] { IdentityTransform(2, z2, z2, 1).apply(x3, y); },
         "identity transform input dimension mismatch"},
        {"rotation", [&] { RotationTransform(2, z2, z2, 1).apply(x3, y); },
         "rotation transform input dimension mismatch"},
        {"affine", [&] { AffineTransform(2, z2, z2, 1).apply(x3, y); }, "affine transform input dimension mismatch"},
        {"subspace input is the full point", [&] { SubspaceRotationTransform(3, {2, 0}, z2, z2, 1).apply(z2, y); },
         "subspace rotation transform input dimension mismatch"},
    });
    // clang-format on
}

TEST(CoordinateTransformApply, IdentityShiftsOnly) {
    const IdentityTransform t(3, {1.0, -2.0, 0.5}, {10.0, 20.0, 0.1}, 42);
    // The output starts with the wrong length and an old value, so apply has to resize it to three
    // entries and overwrite the 9.0.
    std::vector<double> y = {9.0};
    t.apply({1.5, 0.0, 0.2}, y);
    // The optimum is subtracted before the target is added. The brackets repeat that order because
    // (0.2 - 0.5) + 0.1 may round differently from 0.2 + (0.1 - 0.5), and the comparison is exact.
    EXPECT_EQ(y, (std::vector<double>{(1.5 - 1.0) + 10.0, (0.0 + 2.0) + 20.0, (0.2 - 0.5) + 0.1}));
    EXPECT_EQ(t.transform_class(), CoordinateTransformClass::None);
    EXPECT_EQ(t.seed(), 42u);
    EXPECT_EQ(t.input_dimension(), 3);
    EXPECT_EQ(t.output_dimension(), 3);
}

// Row 0 runs in a four-row block and row 4 in the tail. Starting from t = 1 and adding left to right gives
// ((1 + 1e16) − 1e16) + 1 = 1; summing the terms first, or adding them right to left, gives 2.
TEST(CoordinateTransformApply, SummationStartsAtTargetAndRunsLeftToRight) {
    // These ones multiply the differences 1e16, -1e16 and 1. Near 1e16 neighbouring doubles are 2
    // apart, so 1 + 1e16 rounds back to 1e16 and the starting 1 is lost, which makes the order of
    // additions visible in the result.
    const std::vector<double> ordered = {1.0, 1.0, 1.0, 0.0, 0.0};
    // Rows 1 to 3 each have a single nonzero entry, so they show whether results land in the right
    // row of the block: 1 times 3.0, 1 times 4.0 and 2 times 1e16.
    Matrix m(5, std::vector<double>(5, 0.0));
    m[0] = ordered;
    m[1][3] = 1.0;
    m[2][4] = 1.0;
    m[3][0] = 2.0;
    m[4] = ordered;
    // With the assigned optimum at zero the differences equal x exactly, so the subtraction adds
    // no rounding of its own.
    const std::vector<double> a = {0.0, 0.0, 0.0, 0.0, 0.0};
    const std::vector<double> t = {1.0, 0.0, 0.0, 0.0, 1.0};
    const std::vector<double> x = {1e16, -1e16, 1.0, 3.0, 4.0};
    const RotationTransform rotation(5, a, t, 0, m);
    const AffineTransform affine(5, a, t, 0, m);
    const std::vector<double> expected = {1.0, 3.0, 4.0, 2e16, 1.0};
    // The casts give both pointers the same base type, which the braced list needs to deduce its
    // element type. The calls then go through the virtual interface.
    for (const CoordinateTransform* transform :
         {static_cast<const CoordinateTransform*>(&rotation), static_cast<const CoordinateTransform*>(&affine)}) {
        std::vector<double> y;
        transform->apply(x, y);
        EXPECT_EQ(y, expected);
    }
    // Rows 0 and 4 are equal, so m is no rotation. A given matrix is still stored unchanged, since
    // the constructor checks its shape and finiteness but not orthogonality.
    EXPECT_EQ(rotation.matrix(), m);
}

// Every kernel variant this processor runs keeps the order, at sizes that fill its registers, leave a tail or both.
TEST(CoordinateTransformApply, DrawnMatricesFollowTheFixedOrderInEveryRow) {
    for (const detail::Kernels* variant : detail::available_kernels()) {
        // The selection must be made before the apply calls below, as they take no kernel
        // argument. It is not tied to a scope, so it stays in force until the next call.
        detail::use_kernels(*variant);
        for (int n : {1, 3, 4, 8, 9, 33, 40, 71}) {
            SCOPED_TRACE(std::string(variant->name) + ", n = " + std::to_string(n));
            // The steps 0.37, -0.11 and 0.73 have no exact binary form, so the sums round at many
            // places and a changed order of additions is likely to show.
            const std::vector<double> a = ramp(n, -3.0, 0.37);
            const std::vector<double> t = ramp(n, 5.0, -0.11);
            const std::vector<double> x = ramp(n, 2.5, 0.73);
            std::vector<double> d(x.size());
            for (std::size_t j = 0; j < x.size(); ++j) {
                // The differences are formed by the same single subtraction for the reference,
                // which leaves the order of products and sums as the thing under test.
                d[j] = x[j] - a[j];
            }
            // The matrices are drawn from the seed, and the reference reads them back through
            // matrix(). This test therefore says nothing about the draws themselves, which have
            // their own test further down.
            const RotationTransform rotation(n, a, t, 99);
            const AffineTransform affine(n, a, t, 99);
            std::vector<double> y;
            // The reserve comes before the pointer is taken. Growing a vector within its capacity
            // keeps its storage, so the same address after both apply calls shows that neither
            // allocated a new buffer.
            y.reserve(static_cast<std::size_t>(n));
            const double* storage = y.data();
            rotation.apply(x, y);
            EXPECT_EQ(y, reference_product(rotation.matrix(), d, t));
            affine.apply(x, y);
            EXPECT_EQ(y, reference_product(affine.matrix(), d, t));
            EXPECT_EQ(y.data(), storage) << "apply reallocated an output with enough capacity";
            // The selection reversed: d_j reads coordinate n − 1 − j.
            std::vector<int> reversed(static_cast<std::size_t>(n));
            // The assigned optimum is indexed by position in the selection and not by coordinate.
            // For n = 4 the selection is 3, 2, 1, 0, so the first difference is x[3] - a[0] and
            // not x[3] - a[3].
            std::vector<double> reversed_d(d.size());
            for (int j = 0; j < n; ++j) {
                reversed[static_cast<std::size_t>(j)] = n - 1 - j;
                reversed_d[static_cast<std::size_t>(j)] =
                    x[static_cast<std::size_t>(n - 1 - j)] - a[static_cast<std::size_t>(j)];
            }
            const SubspaceRotationTransform subspace(n, reversed, a, t, 99);
            subspace.apply(x, y);
            EXPECT_EQ(y, reference_product(subspace.matrix(), reversed_d, t));
        }
    }
    // The choice outlives this test, so the last listed variant is set explicitly for whatever
    // runs afterwards.
    detail::use_kernels(*detail::available_kernels().back());
}

// At x equal to the assigned optimum each difference is exactly zero, so with finite matrix
// entries each product is zero and the target comes back bit for bit. Folding the shift into a
// precomputed offset could leave rounding errors and break this.
TEST(CoordinateTransformApply, AssignedOptimumMapsExactlyOntoTarget) {
    const std::vector<double> a = {0.3, -1.7, 2.9, 4.4, -0.6, 1.0, 7.5};
    const std::vector<double> t = {-2.0, 0.1, 3.3, 1e-9, -5.5, 6.0, 0.25};
    const std::vector<std::shared_ptr<const CoordinateTransform>> transforms = {
        std::make_shared<IdentityTransform>(7, a, t, 5),
        std::make_shared<RotationTransform>(7, a, t, 5),
        std::make_shared<AffineTransform>(7, a, t, 5),
    };
    for (const auto& transform : transforms) {
        SCOPED_TRACE(to_string(transform->transform_class()));
        std::vector<double> y;
        transform->apply(a, y);
        EXPECT_EQ(y, t);
    }
    const SubspaceRotationTransform subspace(4, {3, 1, 0}, {1.5, -2.5, 0.5}, {7.0, 8.0, 9.0}, 5);
    std::vector<double> y;
    // The selection {3, 1, 0} reads 1.5, -2.5 and 0.5, which is the assigned optimum in that
    // order. The 123.0 at coordinate 2 is not selected and must have no effect.
    subspace.apply({0.5, -2.5, 123.0, 1.5}, y);
    EXPECT_EQ(y, (std::vector<double>{7.0, 8.0, 9.0}));
}

// The first matrix column belongs to coordinate 2 and the second to coordinate 0. For x = (13, *,
// 5) the differences are 5 - 1 = 4 and 13 - 10 = 3, giving 100 + 2 + 6 = 108 and 200 - 4 + 9 =
// 205. Sorting the selection would change both.
TEST(CoordinateTransformApply, SubspaceUsesSelectedCoordinatesInSelectionOrder) {
    const Matrix m = {{0.5, 2.0}, {-1.0, 3.0}};
    const SubspaceRotationTransform t(3, {2, 0}, {1.0, 10.0}, {100.0, 200.0}, 8, m);
    EXPECT_EQ(t.input_dimension(), 3);
    EXPECT_EQ(t.output_dimension(), 2);
    EXPECT_EQ(t.selected_indices(), (std::vector<int>{2, 0}));
    EXPECT_EQ(t.matrix(), m);
    EXPECT_EQ(t.transform_class(), CoordinateTransformClass::SubspaceRotation);
    // NaN is the strictest of these values: it would spread into the sum even if multiplied by
    // zero, so a coordinate that is merely weighted by zero would be noticed.
    for (double unselected : {0.0, -1e300, nan}) {
        // The output starts longer than needed here, so apply must also shrink it to the two
        // selected dimensions.
        std::vector<double> y = {1.0, 2.0, 3.0, 4.0};
        t.apply({13.0, unselected, 5.0}, y);
        // y_0 = (100 + (x_2 − 1)·0.5) + (x_0 − 10)·2
        EXPECT_EQ(y, (std::vector<double>{(100.0 + 4.0 * 0.5) + 3.0 * 2.0, (200.0 + 4.0 * -1.0) + 3.0 * 3.0}));
    }
}

// Fixes how a seed leads to a matrix: it goes through mix_seed, starts a generator, and that
// generator draws the matrix. Changing any of these steps would give different matrices for the
// same seed.
TEST(CoordinateTransformDraws, MatricesComeFromTheMixedSeed) {
    const std::uint64_t seed = 20250101;
    // Each expected matrix gets a new generator from the same mixed seed, because drawing from one
    // generator twice would continue its sequence and not restart it.
    detail::Generator rotation_generator(detail::mix_seed(seed));
    const Matrix rotation_matrix = detail::random_rotation_matrix(rotation_generator, 6);
    detail::Generator affine_generator(detail::mix_seed(seed));
    const Matrix affine_matrix = detail::random_affine_matrix(affine_generator, 6);
    detail::Generator subspace_generator(detail::mix_seed(seed));
    // The expected matrix is 3 by 3, the size of the selection used below, although the input has
    // six dimensions.
    const Matrix subspace_matrix = detail::random_rotation_matrix(subspace_generator, 3);

    const std::vector<double> z6(6, 0.0);
    const std::vector<double> z3(3, 0.0);
    const RotationTransform rotation(6, z6, z6, seed);
    EXPECT_EQ(rotation.matrix(), rotation_matrix);
    EXPECT_EQ(RotationTransform(6, z6, z6, seed).matrix(), rotation.matrix());
    EXPECT_EQ(AffineTransform(6, z6, z6, seed).matrix(), affine_matrix);
    // The same seed must lead to different rotation and affine matrices, so a transform that
    // called the wrong draw function would not go unnoticed.
    EXPECT_NE(affine_matrix, rotation_matrix);
    EXPECT_EQ(SubspaceRotationTransform(6, {5, 0, 2}, z3, z3, seed).matrix(), subspace_matrix);
    EXPECT_NE(RotationTransform(6, z6, z6, seed + 1).matrix(), rotation_matrix);
}

// In one dimension both 1 and -1 are orthogonal, and the test requires 1 so that the axis is not
// flipped. The point 6.5 then maps to -3 + 4.5 = 1.5.
TEST(CoordinateTransformDraws, DimensionOneRotationIsUnit) {
    const RotationTransform t(1, {2.0}, {-3.0}, 77);
    EXPECT_EQ(t.matrix(), (Matrix{{1.0}}));
    std::vector<double> y;
    t.apply({6.5}, y);
    EXPECT_EQ(y, (std::vector<double>{-3.0 + (6.5 - 2.0) * 1.0}));
}

// Breaks the rule that outputs are nonnegative by returning -0.25 for any input, which lets a test
// reach the output check in ValueTransform::apply. The value is exact in binary, so its printed
// form in the error message is short.
struct NegativeOutputTransform final : ValueTransform {
    ValueTransformClass transform_class() const override { return ValueTransformClass::None; }
    double raw_apply(double) const override { return -0.25; }
};

struct ClassCase {
    // Shared ownership makes the case copyable, which is required because a vector built from a
    // braced list copies its elements.
    std::shared_ptr<const ValueTransform> transform;
    ValueTransformClass klass;
};

// Tests that loop over the classes take their transforms from here, so a new value transform is
// covered by them once it has a row. The parameters must pass the constructor checks, and tests
// expect each entry to map zero to exactly zero.
std::vector<ClassCase> one_of_each() {
    return {
        {std::make_shared<IdentityValueTransform>(), ValueTransformClass::None},
        {std::make_shared<CosineZeroValueTransform>(1.5), ValueTransformClass::CosineZero},
        {std::make_shared<OscillatoryValueTransform>(0.3, 4.0), ValueTransformClass::Oscillatory},
        {std::make_shared<PowerValueTransform>(2.0, 3.0), ValueTransformClass::Power},
        {std::make_shared<HuberValueTransform>(2.0), ValueTransformClass::Huber},
        {std::make_shared<LogValueTransform>(0.5), ValueTransformClass::Log},
        {std::make_shared<SoftplusThresholdValueTransform>(1.0, 2.0), ValueTransformClass::SoftplusThreshold},
        {std::make_shared<DeadZoneValueTransform>(0.5, 2.0), ValueTransformClass::DeadZone},
        {std::make_shared<SaturatingValueTransform>(10.0, 1.0), ValueTransformClass::Saturating},
        {std::make_shared<PiecewisePowerValueTransform>(2.0, 2.0, 0.5), ValueTransformClass::PiecewisePower},
        {std::make_shared<NoisySmoothValueTransform>(0.2, 3.0), ValueTransformClass::NoisySmooth},
    };
}

// All parameters are checked for finiteness first, in argument order, and only then for range:
// epsilon 2.0 with an infinite alpha reports alpha. Limits are tested at their edges, so epsilon
// 1.0 fails while 0.0 passes and lets the alpha error show. The braces in
// CosineZeroValueTransform{nan} and HuberValueTransform{inf} matter, because with round brackets
// the statement would declare a variable named nan or inf and not construct from the value.
TEST(ValueTransformConstruction, ChecksInOrder) {
    // clang-format off
    expect_invalid_arguments({
        {"coszero finite", [] { CosineZeroValueTransform{nan}; }, "cosine-zero alpha must be finite"},
        {"coszero positive", [] { CosineZeroValueTransform(0.0); }, "cosine-zero alpha must be positive"},
        {"osc epsilon finite", [] { OscillatoryValueTransform(nan, nan); }, "oscillatory epsilon must be finite"},
        {"osc alpha finite before range", [] { OscillatoryValueTransform(2.0, inf); },
         "oscillatory alpha must be finite"},
        {"osc epsilon one", [] { OscillatoryValueTransform(1.0, -1.0); }, "oscillatory epsilon must be in [0, 1)"},
        {"osc epsilon negative", [] { OscillatoryValueTransform(-0.1, 1.0); }, "oscillatory epsilon must be in [0, 1)"},
        {"osc alpha", [] { OscillatoryValueTransform(0.0, -1.0); }, "oscillatory alpha must be nonnegative"},
        {"power alpha finite", [] { PowerValueTransform(inf, nan); }, "power transform alpha must be finite"},
        {"power p finite before signs", [] { PowerValueTransform(-1.0, nan); },
         "power transform exponent must be finite"},
        {"power alpha", [] { PowerValueTransform(0.0, -1.0); }, "power transform alpha must be positive"},
        {"power p", [] { PowerValueTransform(1.0, 0.0); }, "power transform exponent must be positive"},
        {"huber finite", [] { HuberValueTransform{inf}; }, "huber delta must be finite"},
        {"huber positive", [] { HuberValueTransform(-2.0); }, "huber delta must be positive"},
        {"log finite", [] { LogValueTransform(-inf); }, "log transform alpha must be finite"},
        {"log positive", [] { LogValueTransform(0.0); }, "log transform alpha must be positive"},
        {"spthresh tau finite", [] { SoftplusThresholdValueTransform(nan, nan); },
         "softplus-threshold tau must be finite"},
        {"spthresh alpha finite", [] { SoftplusThresholdValueTransform(-1.0, inf); },
         "softplus-threshold alpha must be finite"},
        {"spthresh tau", [] { SoftplusThresholdValueTransform(-1.0, 0.0); },
         "softplus-threshold tau must be nonnegative"},
        {"spthresh alpha", [] { SoftplusThresholdValueTransform(0.0, 0.0); },
         "softplus-threshold alpha must be positive"},
        {"deadzone tau finite", [] { DeadZoneValueTransform(inf, inf); }, "dead-zone tau must be finite"},
        {"deadzone p finite", [] { DeadZoneValueTransform(-1.0, nan); }, "dead-zone exponent must be finite"},
        {"deadzone tau", [] { DeadZoneValueTransform(-1.0, 0.0); }, "dead-zone tau must be nonnegative"},
        {"deadzone p", [] { DeadZoneValueTransform(0.0, 0.0); }, "dead-zone exponent must be positive"},
        {"sat cap finite", [] { SaturatingValueTransform(nan, nan); }, "saturating cap must be finite"},
        {"sat c finite", [] { SaturatingValueTransform(-1.0, inf); }, "saturating c must be finite"},
        {"sat cap", [] { SaturatingValueTransform(0.0, -1.0); }, "saturating cap must be positive"},
        {"sat c", [] { SaturatingValueTransform(1.0, 0.0); }, "saturating c must be positive"},
        {"pwp tau finite", [] { PiecewisePowerValueTransform(nan, nan, nan); }, "piecewise-power tau must be finite"},
        {"pwp p1 finite", [] { PiecewisePowerValueTransform(-1.0, inf, nan); }, "piecewise-power p1 must be finite"},
        {"pwp p2 finite before signs", [] { PiecewisePowerValueTransform(-1.0, -1.0, nan); },
         "piecewise-power p2 must be finite"},
        {"pwp tau", [] { PiecewisePowerValueTransform(0.0, -1.0, -1.0); }, "piecewise-power tau must be positive"},
        {"pwp p1", [] { PiecewisePowerValueTransform(1.0, 0.0, -1.0); }, "piecewise-power p1 must be positive"},
        {"pwp p2", [] { PiecewisePowerValueTransform(1.0, 1.0, 0.0); }, "piecewise-power p2 must be positive"},
        {"noisy epsilon finite", [] { NoisySmoothValueTransform(inf, nan); }, "noisy-smooth epsilon must be finite"},
        {"noisy alpha finite", [] { NoisySmoothValueTransform(5.0, nan); }, "noisy-smooth alpha must be finite"},
        {"noisy epsilon", [] { NoisySmoothValueTransform(1.0, -1.0); }, "noisy-smooth epsilon must be in [0, 1)"},
        {"noisy alpha", [] { NoisySmoothValueTransform(0.5, -1.0); }, "noisy-smooth alpha must be nonnegative"},
    });
    // clang-format on
}

TEST(ValueTransformConstruction, ClassesAndParameters) {
    for (const ClassCase& c : one_of_each()) {
        EXPECT_EQ(c.transform->transform_class(), c.klass) << to_string(c.klass);
    }
    // The three parameters differ from each other, so an accessor returning the wrong one, or a
    // constructor storing them in the wrong order, fails the comparison.
    const PiecewisePowerValueTransform pwp(2.0, 3.0, 0.5);
    EXPECT_EQ((std::vector<double>{pwp.tau(), pwp.p1(), pwp.p2()}), (std::vector<double>{2.0, 3.0, 0.5}));
    const SaturatingValueTransform sat(10.0, 1.5);
    EXPECT_EQ((std::vector<double>{sat.cap(), sat.c()}), (std::vector<double>{10.0, 1.5}));
    const NoisySmoothValueTransform noisy(0.25, 7.0);
    EXPECT_EQ((std::vector<double>{noisy.epsilon(), noisy.alpha()}), (std::vector<double>{0.25, 7.0}));
    const SoftplusThresholdValueTransform sp(0.5, 3.0);
    EXPECT_EQ((std::vector<double>{sp.tau(), sp.alpha()}), (std::vector<double>{0.5, 3.0}));
}

// Expected values are either exact numbers or expressions written with the operation order the
// transform must use. Rewriting one into an equal algebraic form can change its last bit and fail
// the test.
TEST(ValueTransformApply, Formulas) {
    struct Case {
        const char* name;
        std::shared_ptr<const ValueTransform> transform;
        double u;
        double expected;
    };
    const double two_pi = 6.283185307179586;
    // Thresholds are tried on both sides or at the joint. The piecewise power with tau 2 gives 4
    // at 2, and 4 + (5 - 2) = 7 at 5. The dead zone with tau 1 gives 0 at 0.75 and (3 - 1) squared
    // = 4 at 3. The softplus case at 100 equals 100 - ln 2, the amount that makes the curve pass
    // through zero at u = 0.
    const std::vector<Case> cases = {
        {"identity", std::make_shared<IdentityValueTransform>(), 3.25, 3.25},
        {"coszero quarter turn", std::make_shared<CosineZeroValueTransform>(0.5), 3.0, 1.0 - std::cos(3.0 * 0.5)},
        {"coszero zero away from origin", std::make_shared<CosineZeroValueTransform>(2.0), two_pi / 2.0, 0.0},
        {"osc", std::make_shared<OscillatoryValueTransform>(0.3, 4.0), 1.7, (std::sin(4.0 * 1.7) * 0.3 + 1.0) * 1.7},
        {"osc epsilon zero", std::make_shared<OscillatoryValueTransform>(0.0, 4.0), 1.7, 1.7},
        {"power p=2 squares", std::make_shared<PowerValueTransform>(3.0, 2.0), 1.5, 6.75},
        {"power p=0.5 sqrt", std::make_shared<PowerValueTransform>(2.0, 0.5), 2.0, 2.0 * std::sqrt(2.0)},
        {"power p=1", std::make_shared<PowerValueTransform>(1.5, 1.0), 0.1, 1.5 * 0.1},
        {"power p=3 pow", std::make_shared<PowerValueTransform>(1.0, 3.0), 0.1, std::pow(0.1, 3.0)},
        {"huber quadratic at delta", std::make_shared<HuberValueTransform>(2.0), 2.0, 1.0},
        {"huber linear", std::make_shared<HuberValueTransform>(2.0), 3.0, 2.0},
        {"log", std::make_shared<LogValueTransform>(0.5), 3.0, std::log1p(1.5) / 0.5},
        {"spthresh at zero", std::make_shared<SoftplusThresholdValueTransform>(0.0, 1.0), 0.0, 0.0},
        {"spthresh middle", std::make_shared<SoftplusThresholdValueTransform>(0.0, 1.0), 1.0, 0.62011450695827752},
        {"spthresh above cut-off", std::make_shared<SoftplusThresholdValueTransform>(0.0, 1.0), 100.0,
         99.306852819440053},
        {"spthresh below cut-off", std::make_shared<SoftplusThresholdValueTransform>(50.0, 1.0), 5.0,
         std::exp(-45.0) - std::exp(-50.0)},
        {"deadzone inside", std::make_shared<DeadZoneValueTransform>(1.0, 2.0), 0.75, 0.0},
        {"deadzone outside", std::make_shared<DeadZoneValueTransform>(1.0, 2.0), 3.0, 4.0},
        {"sat", std::make_shared<SaturatingValueTransform>(10.0, 1.0), 1.0, 5.0},
        {"sat near cap", std::make_shared<SaturatingValueTransform>(10.0, 1.0), 1e20, 10.0},
        {"pwp first piece", std::make_shared<PiecewisePowerValueTransform>(2.0, 2.0, 1.0), 1.5, 2.25},
        {"pwp at tau", std::make_shared<PiecewisePowerValueTransform>(2.0, 2.0, 1.0), 2.0, 4.0},
        {"pwp second piece", std::make_shared<PiecewisePowerValueTransform>(2.0, 2.0, 1.0), 5.0, 7.0},
        {"noisy", std::make_shared<NoisySmoothValueTransform>(0.2, 3.0), 0.9,
         ((std::sin((3.0 * 0.371) * 0.9 + 1.2345) * std::sin(0.9 * 3.0)) * 0.2 + 1.0) * 0.9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For valid inputs apply and raw_apply must agree exactly, so the checks around the
        // formula may not alter an ordinary result.
        EXPECT_EQ(c.transform->apply(c.u), c.expected);
        EXPECT_EQ(c.transform->raw_apply(c.u), c.expected);
    }
}

// Inputs slightly below zero, as rounding can produce, count as zero and are not rejected. Without
// this step a fractional power of -5e-13 would be NaN.
TEST(ValueTransformApply, TinyNegativeInputIsZeroForEveryClass) {
    for (const ClassCase& c : one_of_each()) {
        SCOPED_TRACE(to_string(c.klass));
        EXPECT_EQ(c.transform->apply(-5e-13), 0.0);
        EXPECT_EQ(c.transform->apply(0.0), 0.0);
    }
}

// The tolerance lies between 5e-13, accepted above, and 2e-12, rejected here. NaN compares false
// with everything, so a plain u < 0 test would let it through. Its sign is not printed, and
// seventeen significant digits are enough to recover the exact double from the message.
TEST(ValueTransformApply, RejectsNegativeInputWithItsValue) {
    for (const ClassCase& c : one_of_each()) {
        SCOPED_TRACE(to_string(c.klass));
        // clang-format off
        expect_invalid_arguments({
            {"below tolerance", [&] { c.transform->apply(-2e-12); },
             "value transform input must be nonnegative (u=-2e-12)"},
            {"nan", [&] { c.transform->apply(nan); }, "value transform input must be nonnegative (u=nan)"},
            {"negative nan", [&] { c.transform->apply(-nan); }, "value transform input must be nonnegative (u=nan)"},
            {"minus infinity", [&] { c.transform->apply(-inf); },
             "value transform input must be nonnegative (u=-inf)"},
            {"seventeen digits", [&] { c.transform->apply(-0.1); },
             "value transform input must be nonnegative (u=-0.10000000000000001)"},
        });
        // clang-format on
    }
}

TEST(ValueTransformApply, RawApplyGuard) {
    for (const ClassCase& c : one_of_each()) {
        // The identity is left out because its raw_apply returns the input unguarded, as the end
        // of this test checks.
        if (c.klass == ValueTransformClass::None) {
            continue;
        }
        SCOPED_TRACE(to_string(c.klass));
        EXPECT_EQ(c.transform->raw_apply(-5e-13), 0.0);
        // The guard in raw_apply rejects the same inputs as apply, but its message does not
        // include the value.
        expect_invalid_arguments({
            {"below tolerance", [&] { c.transform->raw_apply(-2e-12); }, "value transform input must be nonnegative"},
            {"nan", [&] { c.transform->raw_apply(nan); }, "value transform input must be nonnegative"},
        });
    }
    const IdentityValueTransform identity;
    // Negative input and NaN pass straight through, so code that calls raw_apply on an unknown
    // transform cannot count on a nonnegative result.
    EXPECT_EQ(identity.raw_apply(-7.0), -7.0);
    EXPECT_TRUE(std::isnan(identity.raw_apply(nan)));
}

// Positive infinity is accepted as input, unlike negative infinity, and the result is capped at
// the largest double so that callers get a finite number.
TEST(ValueTransformApply, OverflowBecomesLargestFinite) {
    EXPECT_EQ(IdentityValueTransform().apply(inf), largest);
    // Squaring 1e300 already exceeds the double range of about 1.8e308. The cap is expected from
    // raw_apply too, and not just from apply.
    const PowerValueTransform power(1e300, 2.0);
    EXPECT_EQ(power.raw_apply(1e300), largest);
    EXPECT_EQ(power.apply(1e300), largest);
    EXPECT_EQ(power.apply(inf), largest);
    EXPECT_EQ(LogValueTransform(1.0).apply(inf), largest);
}

// The input 1.0 is valid, so the error has to come from the check on the result, and its message
// carries f(u) and not u.
TEST(ValueTransformApply, RejectsNegativeOutputWithItsValue) {
    expect_invalid_arguments({
        {"negative formula", [] { NegativeOutputTransform().apply(1.0); },
         "value transform output must be nonnegative (f(u)=-0.25)"},
    });
}

}  // namespace
}  // namespace Tolvarine
