#pragma once

#include <cstddef>

// The kernels one element at a time: the call sites' path for sizes too small to repay a call through the table, the
// variants' path for what does not fill their registers, and the box map's body in every variant (the compiler
// widens it to the variant's registers; each element is on its own). The functions have internal linkage, so a file
// compiled for a wider instruction set may include this header: its copies never stand in for another file's.
namespace Tolvarine::detail::scalar {

namespace {

inline double difference(const double* x, const int* selected, const double* shift, std::size_t j) {
    return (selected != nullptr ? x[selected[j]] : x[j]) - shift[j];
}

inline void shifted_product(const double* columns, std::size_t rows, std::size_t column_count, const double* x,
                            const int* selected, const double* shift, const double* target, double* y) {
    for (std::size_t i = 0; i < rows; ++i) {
        double sum = target[i];
        for (std::size_t j = 0; j < column_count; ++j) sum += difference(x, selected, shift, j) * columns[j * rows + i];
        y[i] = sum;
    }
}

inline void box_map(const double* y, std::size_t size, const double* source_lower, const double* source_width,
                    const double* target_lower, const double* target_width, double* z) {
    for (std::size_t i = 0; i < size; ++i) {
        const double middle = target_width[i] * 0.5 + target_lower[i];
        const double mapped = ((y[i] - source_lower[i]) / source_width[i]) * target_width[i] + target_lower[i];
        z[i] = source_width[i] == 0.0 ? middle : mapped;
    }
}

inline bool any_apart(const double* a, const double* b, std::size_t size, double gap) {
    bool found = false;
    for (std::size_t i = 0; i < size; ++i) found = found || __builtin_fabs(a[i] - b[i]) > gap;
    return found;
}

inline bool any_nan(const double* x, std::size_t size) {
    bool found = false;
    for (std::size_t i = 0; i < size; ++i) found = found || x[i] != x[i];
    return found;
}

}  // namespace

}  // namespace Tolvarine::detail::scalar
