/*
 * Builds one function table per instruction set and selects among those the processor supports.
 * The first kernel call through the table fixes the choice in a shared atomic pointer, which
 * use_kernels can replace at any time.
 */
#include "core/kernels.hpp"

#include <atomic>

#include "core/kernel_declarations.hpp"

TOLVARINE_DECLARE_VARIANT_KERNELS(baseline)
#if defined(__x86_64__)
TOLVARINE_DECLARE_VARIANT_KERNELS(avx2)
TOLVARINE_DECLARE_VARIANT_KERNELS(avx512)
#endif

namespace Tolvarine::detail {

#define TOLVARINE_KERNEL_TABLE(variant)                                                                 \
    constexpr Kernels variant##_kernels{#variant,           variant::shifted_product, variant::box_map, \
                                        variant::any_apart, variant::any_nan,         variant::squared_distances};

TOLVARINE_KERNEL_TABLE(baseline)
#if defined(__x86_64__)
TOLVARINE_KERNEL_TABLE(avx2)
TOLVARINE_KERNEL_TABLE(avx512)
#endif

std::vector<const Kernels*> available_kernels() {
    // Narrowest first: choose_kernels takes the last entry as the widest, so the order of these
    // additions matters.
    std::vector<const Kernels*> variants{&baseline_kernels};
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2")) variants.push_back(&avx2_kernels);
    if (__builtin_cpu_supports("avx512f")) variants.push_back(&avx512_kernels);
#endif
    return variants;
}

const Kernels& kernels_detail::choose_kernels() {
    const Kernels* chosen = nullptr;
    // use_kernels may have chosen first: keep its choice.
    kernels_in_use.compare_exchange_strong(chosen, available_kernels().back(), std::memory_order_relaxed);
    return *kernels_in_use.load(std::memory_order_relaxed);
}

void use_kernels(const Kernels& variant) {
    // Stores the address only, so the table must outlive its use.
    kernels_detail::kernels_in_use.store(&variant, std::memory_order_relaxed);
}

}  // namespace Tolvarine::detail
