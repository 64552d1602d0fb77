#pragma once

#include <cstddef>

// The kernels of one variant, declared in the namespace of that variant (baseline, avx2, avx512). Declarations
// only, so that a file compiled for a wider instruction set may include it (see kernel_bodies.hpp).
#define TOLVARINE_DECLARE_VARIANT_KERNELS(variant)                                                                    \
    namespace Tolvarine::detail::variant {                                                                            \
    void shifted_product(const double* columns, std::size_t rows, std::size_t column_count, const double* x,          \
                         const int* selected, const double* shift, const double* target, double* y);                  \
    void box_map(const double* y, std::size_t size, const double* source_lower, const double* source_width,           \
                 const double* target_lower, const double* target_width, double* z);                                  \
    bool any_apart(const double* a, const double* b, std::size_t size, double gap);                                   \
    bool any_nan(const double* x, std::size_t size);                                                                  \
    void squared_distances(const double* centres, std::size_t count, std::size_t size, const double* x, double* out); \
    }
