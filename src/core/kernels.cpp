#include "core/kernels.hpp"

#include <atomic>

namespace Tolvarine::detail {

#define TOLVARINE_DECLARE_KERNELS(variant)                                                                            \
    namespace variant {                                                                                               \
    void shifted_product(const double* columns, std::size_t rows, std::size_t column_count, const double* x,          \
                         const int* selected, const double* shift, const double* target, double* y);                  \
    void box_map(const double* y, std::size_t size, const double* source_lower, const double* source_width,           \
                 const double* target_lower, const double* target_width, double* z);                                  \
    bool any_apart(const double* a, const double* b, std::size_t size, double gap);                                   \
    bool any_nan(const double* x, std::size_t size);                                                                  \
    void squared_distances(const double* centres, std::size_t count, std::size_t size, const double* x, double* out); \
    }                                                                                                                 \
    constexpr Kernels variant##_kernels{#variant,           variant::shifted_product, variant::box_map,               \
                                        variant::any_apart, variant::any_nan,         variant::squared_distances};

TOLVARINE_DECLARE_KERNELS(baseline)
#if defined(__x86_64__)
TOLVARINE_DECLARE_KERNELS(avx2)
TOLVARINE_DECLARE_KERNELS(avx512)
#endif

namespace {

std::atomic<const Kernels*>& in_use() {
    static std::atomic<const Kernels*> variant{available_kernels().back()};
    return variant;
}

}  // namespace

std::vector<const Kernels*> available_kernels() {
    std::vector<const Kernels*> variants{&baseline_kernels};
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2")) variants.push_back(&avx2_kernels);
    if (__builtin_cpu_supports("avx512f")) variants.push_back(&avx512_kernels);
#endif
    return variants;
}

const Kernels& kernels() {
    return *in_use().load(std::memory_order_relaxed);
}

void use_kernels(const Kernels& variant) {
    in_use().store(&variant, std::memory_order_relaxed);
}

}  // namespace Tolvarine::detail
