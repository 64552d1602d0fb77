/*
 * Both checks treat the matrix as square, taking n from the number of rows, so each row must hold
 * at least n entries. One compares the dot products of the rows with the identity, the other
 * eliminates on its own copy and tests each pivot. They stop at the first failure, share no state,
 * and return true for an empty matrix.
 */
#include "core/matrix_checks.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace Tolvarine::detail {

namespace {

// Within this tolerance, a rotation is orthogonal.
constexpr double orthogonality_tolerance = 1e-6;
// And an affine map is invertible: every pivot of the elimination exceeds this fraction of the largest entry.
constexpr double singularity_tolerance = 1e-12;

}  // namespace

bool is_orthogonal(const std::vector<std::vector<double>>& matrix) {
    const std::size_t n = matrix.size();
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i; j < n; ++j) {
            double dot = 0.0;
            for (std::size_t k = 0; k < n; ++k) {
                dot += matrix[i][k] * matrix[j][k];
            }
            // The negated comparison makes a NaN dot product fail, since NaN <= tolerance is
            // false.
            if (!(std::fabs(dot - (i == j ? 1.0 : 0.0)) <= orthogonality_tolerance)) {
                return false;
            }
        }
    }
    return true;
}

bool is_nonsingular(const std::vector<std::vector<double>>& given) {
    // Gaussian elimination with partial pivoting on a copy.
    std::vector<std::vector<double>> matrix = given;
    const std::size_t n = matrix.size();
    double largest = 0.0;
    for (const std::vector<double>& row : matrix) {
        for (const double entry : row) {
            largest = std::max(largest, std::fabs(entry));
        }
    }
    const double threshold = singularity_tolerance * largest;
    for (std::size_t column = 0; column < n; ++column) {
        std::size_t pivot = column;
        for (std::size_t row = column + 1; row < n; ++row) {
            if (std::fabs(matrix[row][column]) > std::fabs(matrix[pivot][column])) {
                pivot = row;
            }
        }
        // With entries up to 1000 the pivot must exceed 1e-9. For an all-zero matrix the threshold
        // is 0 and the strict comparison still rejects it, so the division below never sees a zero
        // pivot.
        if (!(std::fabs(matrix[pivot][column]) > threshold)) {
            return false;
        }
        std::swap(matrix[pivot], matrix[column]);
        for (std::size_t row = column + 1; row < n; ++row) {
            const double factor = matrix[row][column] / matrix[column][column];
            for (std::size_t k = column; k < n; ++k) {
                matrix[row][k] -= factor * matrix[column][k];
            }
        }
    }
    return true;
}

}  // namespace Tolvarine::detail
