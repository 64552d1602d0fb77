/*
 * Moves points so that assigned_xopt lands on target_xopt: the assigned point is subtracted, the
 * difference is multiplied by a matrix unless the transform is the identity, and the target is
 * added. The constructors do the checking: the base class tests dimensions and finiteness, then
 * the concrete class tests lengths and settles its matrix, either given or drawn from the seed. At
 * run time apply checks the input length, sizes the output and calls apply_to, which works on raw
 * pointers without checks. A direct caller of apply_to must supply buffers of the right length.
 */
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "core/kernels.hpp"
#include "tolvarine/core.hpp"
#include "tolvarine/transforms.hpp"
#include "transforms/coordinate_kinds.hpp"

namespace Tolvarine {

namespace {

// The message is assembled only when the check fails.
void require_suffixed(bool condition, std::string_view prefix, std::string_view suffix) {
    if (!condition) {
        std::string message(prefix);
        message += suffix;
        detail::throw_invalid_argument(message);
    }
}

// A given matrix is stored as is (orthogonality is not tested); rows are checked in order, length before entries.
std::vector<std::vector<double>> checked_matrix(std::vector<std::vector<double>> matrix, int size,
                                                std::string_view prefix) {
    const auto expected = static_cast<std::size_t>(size);
    // Equal row lengths matter later: RowMajorMatrix takes its column count from the first row and
    // indexes the others with it.
    require_suffixed(matrix.size() == expected, prefix, " row count mismatch");
    for (const std::vector<double>& row : matrix) {
        require_suffixed(row.size() == expected, prefix, " column count mismatch");
        require_suffixed(detail::all_finite(row), prefix, " entries must be finite");
    }
    return matrix;
}

// Rotation and affine transforms differ only in the matrix they draw and the words of their messages.
struct FullTransformKind {
    // The labels are message prefixes: matrix_label followed by " row count mismatch" makes a
    // complete error text.
    std::string_view assigned_label;
    std::string_view target_label;
    std::string_view matrix_label;
    std::string_view input_label;
    // Fills an n by n matrix from the generator it is handed.
    std::vector<std::vector<double>> (*draw)(detail::Generator& generator, std::int32_t n);
};

constexpr FullTransformKind rotation_kind{"rotation transform assigned_xopt", "rotation transform target_xopt",
                                          "rotation transform matrix", "rotation transform input",
                                          detail::random_rotation_matrix};
constexpr FullTransformKind affine_kind{"affine transform assigned_xopt", "affine transform target_xopt",
                                        "affine transform matrix", "affine transform input",
                                        detail::random_affine_matrix};

// Each matrix gets its own generator, started from the mixed seed, so no random state passes from
// one transform to another. A subspace rotation of k indices comes through here with rotation_kind
// too, and so draws what a full rotation of dimension k draws for the same seed.
std::vector<std::vector<double>> drawn_matrix(const FullTransformKind& kind, std::uint64_t seed, int size) {
    detail::Generator generator(detail::mix_seed(seed));
    return kind.draw(generator, size);
}

// The matrix of a full transform whose base is built: the given one checked, else drawn from the seed; the optima
// are checked first.
detail::RowMajorMatrix full_matrix(const CoordinateTransform& transform, const FullTransformKind& kind,
                                   std::optional<std::vector<std::vector<double>>> given) {
    // Called from member initialisers with *this, when only the base class is built. Nothing but
    // base accessors may be used here, as the caller's matrix_ does not exist yet.
    const int n = transform.output_dimension();
    detail::require_dimension(transform.assigned_xopt(), n, kind.assigned_label);
    detail::require_dimension(transform.target_xopt(), n, kind.target_label);
    // Only an absent matrix leads to a draw. One that is given but empty has 0 rows and fails the
    // row count check, because n is positive.
    return detail::RowMajorMatrix(given ? checked_matrix(std::move(*given), n, kind.matrix_label)
                                        : drawn_matrix(kind, transform.seed(), n));
}

// Every transform checks the length of `x`, then writes its image through the unchecked path.
template <class Transform>
void checked_apply(const Transform& transform, const std::vector<double>& x, std::vector<double>& y,
                   std::string_view input_label) {
    detail::require_dimension(x, transform.input_dimension(), input_label);
    // The output length is that of the target, which for a subspace rotation can be shorter than
    // x. The resize may also move or shorten the storage of y, so the data pointers are taken
    // after it, and x must not be the same vector as y when the lengths differ.
    y.resize(transform.target_xopt().size());
    transform.apply_to(x.data(), y.data());
}

// y_i = (…((t_i + d_0·M_i0) + d_1·M_i1) + …) with d_j = x[selected_j] − a_j (x_j − a_j without a selection);
// every row keeps its own sum in that order, whichever kernel variant carries the rows.
void shifted_product(const detail::RowMajorMatrix& matrix, const double* x, const int* selected,
                     const std::vector<double>& assigned, const std::vector<double>& target, double* y) {
    // The kernel gets the column-wise copy of the matrix. With M = {{0, -1}, {1, 0}}, x = (3, 2),
    // a = (1, 1) and t = (10, 20), the differences are d = (2, 1), so y_0 = 10 + 2·0 + 1·(-1) = 9
    // and y_1 = 20 + 2·1 + 1·0 = 22.
    detail::shifted_product(matrix.column_data(), static_cast<std::size_t>(matrix.row_count()),
                            static_cast<std::size_t>(matrix.column_count()), x, selected, assigned.data(),
                            target.data(), y);
}

}  // namespace

std::string to_string(CoordinateTransformClass value) {
    // Mixed has no row in the kind table, so it is answered before the lookup; without this it
    // would come out as UNKNOWN.
    if (value == CoordinateTransformClass::Mixed) {
        return "MIXED";
    }
    const auto* row = detail::class_row(value);
    return row != nullptr ? std::string(row->label) : "UNKNOWN";
}

// column_count_ is read from the member rows_, because the parameter has already been moved from.
// This needs rows_ to be declared before column_count_ in the class. An empty matrix gets 0
// columns, as front() may not be called on it.
detail::RowMajorMatrix::RowMajorMatrix(std::vector<std::vector<double>> rows)
    : rows_(std::move(rows)), column_count_(rows_.empty() ? 0 : static_cast<int>(rows_.front().size())) {
    const auto columns = static_cast<std::size_t>(column_count_);
    flat_.reserve(rows_.size() * columns);
    for (const std::vector<double>& row : rows_) {
        flat_.insert(flat_.end(), row.begin(), row.end());
    }
    // The same entries are stored again column by column, entry (i, j) at j · row count + i. For
    // {{1, 2}, {3, 4}} flat_ holds 1, 2, 3, 4 and columns_ holds 1, 3, 2, 4.
    columns_.resize(flat_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        for (std::size_t j = 0; j < columns; ++j) columns_[j * rows_.size() + i] = rows_[i][j];
    }
}

CoordinateTransform::CoordinateTransform(int input_dimension, int output_dimension, std::vector<double> assigned_xopt,
                                         std::vector<double> target_xopt, std::uint64_t seed)
    : input_dimension_(input_dimension),
      output_dimension_(output_dimension),
      assigned_xopt_(std::move(assigned_xopt)),
      target_xopt_(std::move(target_xopt)),
      seed_(seed) {
    // These checks run before any derived member is built, so a derived class can rely on positive
    // dimensions and finite, non-empty optima. Whether the optima have the right length is left to
    // the derived classes, which name themselves in the message.
    detail::require(input_dimension_ > 0, "coordinate transform input dimension must be positive");
    detail::require(output_dimension_ > 0, "coordinate transform output dimension must be positive");
    detail::require(!assigned_xopt_.empty(), "coordinate transform assigned_xopt must not be empty");
    detail::require(!target_xopt_.empty(), "coordinate transform target_xopt must not be empty");
    detail::require(detail::all_finite(assigned_xopt_), "coordinate transform assigned_xopt entries must be finite");
    detail::require(detail::all_finite(target_xopt_), "coordinate transform target_xopt entries must be finite");
}

// Both optima are compared with the output dimension, not the input dimension: a subspace rotation
// of 2 indices in a space of 5 takes optima of 2 entries.
void CoordinateTransform::require_optima_dimension(std::string_view assigned_label,
                                                   std::string_view target_label) const {
    detail::require_dimension(assigned_xopt_, output_dimension_, assigned_label);
    detail::require_dimension(target_xopt_, output_dimension_, target_label);
}

IdentityTransform::IdentityTransform(int dimension, std::vector<double> assigned_xopt, std::vector<double> target_xopt,
                                     std::uint64_t seed)
    : CoordinateTransform(dimension, dimension, std::move(assigned_xopt), std::move(target_xopt), seed) {
    require_optima_dimension("identity transform assigned_xopt", "identity transform target_xopt");
}

void IdentityTransform::apply(const std::vector<double>& x, std::vector<double>& y) const {
    checked_apply(*this, x, y, "identity transform input");
}

void IdentityTransform::apply_to(const double* x, double* y) const {
    const std::vector<double>& assigned = assigned_xopt();
    const std::vector<double>& target = target_xopt();
    for (std::size_t i = 0; i < target.size(); ++i) {
        // Subtracting first makes the difference exactly 0 at the assigned optimum, so the result
        // there is the target without rounding error. Another order of the three terms could lose
        // that.
        y[i] = (x[i] - assigned[i]) + target[i];
    }
}

// The absent matrix makes full_matrix draw one from the seed already stored in the base class.
RotationTransform::RotationTransform(int dimension, std::vector<double> assigned_xopt, std::vector<double> target_xopt,
                                     std::uint64_t seed)
    : CoordinateTransform(dimension, dimension, std::move(assigned_xopt), std::move(target_xopt), seed),
      matrix_(full_matrix(*this, rotation_kind, std::nullopt)) {}

// The seed is still stored, but it has no influence on the matrix here.
RotationTransform::RotationTransform(int dimension, std::vector<double> assigned_xopt, std::vector<double> target_xopt,
                                     std::uint64_t seed, std::vector<std::vector<double>> matrix)
    : CoordinateTransform(dimension, dimension, std::move(assigned_xopt), std::move(target_xopt), seed),
      matrix_(full_matrix(*this, rotation_kind, std::move(matrix))) {}

void RotationTransform::apply(const std::vector<double>& x, std::vector<double>& y) const {
    checked_apply(*this, x, y, rotation_kind.input_label);
}

void RotationTransform::apply_to(const double* x, double* y) const {
    // The null selection pairs x[j] with column j. At the assigned optimum every difference is 0,
    // and since the matrix entries are finite the products vanish and the target remains.
    shifted_product(matrix_, x, nullptr, assigned_xopt(), target_xopt(), y);
}

AffineTransform::AffineTransform(int dimension, std::vector<double> assigned_xopt, std::vector<double> target_xopt,
                                 std::uint64_t seed)
    : CoordinateTransform(dimension, dimension, std::move(assigned_xopt), std::move(target_xopt), seed),
      matrix_(full_matrix(*this, affine_kind, std::nullopt)) {}

// Only shape and finiteness of the given matrix are tested here; nonsingularity is a condition
// held in the kind table.
AffineTransform::AffineTransform(int dimension, std::vector<double> assigned_xopt, std::vector<double> target_xopt,
                                 std::uint64_t seed, std::vector<std::vector<double>> matrix)
    : CoordinateTransform(dimension, dimension, std::move(assigned_xopt), std::move(target_xopt), seed),
      matrix_(full_matrix(*this, affine_kind, std::move(matrix))) {}

void AffineTransform::apply(const std::vector<double>& x, std::vector<double>& y) const {
    checked_apply(*this, x, y, affine_kind.input_label);
}

void AffineTransform::apply_to(const double* x, double* y) const {
    shifted_product(matrix_, x, nullptr, assigned_xopt(), target_xopt(), y);
}

// The base class is initialised before the members, so selected_indices.size() is read before the
// vector is moved into selected_indices_. An empty selection gives output dimension 0, which the
// base class rejects.
SubspaceRotationTransform::SubspaceRotationTransform(int input_dimension, std::vector<int> selected_indices,
                                                     std::vector<double> assigned_xopt, std::vector<double> target_xopt,
                                                     std::uint64_t seed)
    : CoordinateTransform(input_dimension, static_cast<int>(selected_indices.size()), std::move(assigned_xopt),
                          std::move(target_xopt), seed),
      selected_indices_(std::move(selected_indices)) {
    // A bad selection is reported before wrong optima, and both before a matrix is drawn. That
    // order is why matrix_ is assigned in the body and not in the initialiser list.
    check_selected_indices();
    require_optima_dimension("subspace rotation assigned_xopt", "subspace rotation target_xopt");
    matrix_ = detail::RowMajorMatrix(drawn_matrix(rotation_kind, seed, output_dimension()));
}

SubspaceRotationTransform::SubspaceRotationTransform(int input_dimension, std::vector<int> selected_indices,
                                                     std::vector<double> assigned_xopt, std::vector<double> target_xopt,
                                                     std::uint64_t seed, std::vector<std::vector<double>> matrix)
    : CoordinateTransform(input_dimension, static_cast<int>(selected_indices.size()), std::move(assigned_xopt),
                          std::move(target_xopt), seed),
      selected_indices_(std::move(selected_indices)) {
    check_selected_indices();
    require_optima_dimension("subspace rotation assigned_xopt", "subspace rotation target_xopt");
    // The given matrix must be square in the number of selected indices, not in the input
    // dimension.
    matrix_ = detail::RowMajorMatrix(
        checked_matrix(std::move(matrix), output_dimension(), "subspace rotation transform matrix"));
}

void SubspaceRotationTransform::check_selected_indices() const {
    for (std::size_t i = 0; i < selected_indices_.size(); ++i) {
        const int index = selected_indices_[i];
        // apply_to uses the indices to read x without a test, so this range check is what keeps
        // those reads inside a vector of input_dimension() entries.
        detail::require(index >= 0 && index < input_dimension(), "subspace rotation selected index out of range");
        // Each index is compared with those before it: {2, 0, 2} fails at i = 2 against earlier =
        // 0. The cost grows with the square of the selection's length.
        for (std::size_t earlier = 0; earlier < i; ++earlier) {
            detail::require(selected_indices_[earlier] != index, "subspace rotation selected indices must be unique");
        }
    }
}

void SubspaceRotationTransform::apply(const std::vector<double>& x, std::vector<double>& y) const {
    checked_apply(*this, x, y, "subspace rotation transform input");
}

void SubspaceRotationTransform::apply_to(const double* x, double* y) const {
    // x is the full point, while the optima and y have one entry for each selected index. With the
    // selection {3, 1}, column 0 is multiplied by x[3] - a_0 and column 1 by x[1] - a_1;
    // coordinates outside the selection have no effect.
    shifted_product(matrix_, x, selected_indices_.data(), assigned_xopt(), target_xopt(), y);
}

}  // namespace Tolvarine
