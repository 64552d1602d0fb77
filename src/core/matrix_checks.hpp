#pragma once

#include <vector>

// The promises a matrix given in a specification must keep for its kind.
namespace Tolvarine::detail {

/// True when the rows are orthonormal within 1e-6 (NaN fails).
bool is_orthogonal(const std::vector<std::vector<double>>& matrix);
/// True when every pivot of Gaussian elimination with partial pivoting exceeds 1e-12 times the largest entry.
bool is_nonsingular(const std::vector<std::vector<double>>& matrix);

}  // namespace Tolvarine::detail
