// The bodies of the kernels declared in kernels.hpp, included once per instruction set by a file compiled for it.
// Only this header, kernel_declarations.hpp, scalar_kernels.hpp and <cstddef>/<cstring> may be included there: an
// inline function from a shared header compiled for a wider instruction set could be the copy the linker keeps for
// every caller (scalar_kernels.hpp's functions have internal linkage).
//
// TOLVARINE_KERNEL_NAMESPACE names the variant, TOLVARINE_KERNEL_LANES is the number of doubles in one of its
// registers and TOLVARINE_KERNEL_VECTORS the most registers of rows a pass carries at once. A wider variant names
// the next narrower one in TOLVARINE_KERNEL_NARROWER and hands it what does not fill one of its own registers:
// running such sizes in a wide register costs more than it saves (a 5-row product took 21.5 ns in AVX-512 against
// 11.8 ns in the baseline), and every variant gives the same bits.

#include <cstddef>
#include <cstring>

#include "core/kernel_declarations.hpp"
#include "core/scalar_kernels.hpp"

#if defined(TOLVARINE_KERNEL_NARROWER)
TOLVARINE_DECLARE_VARIANT_KERNELS(TOLVARINE_KERNEL_NARROWER)
#endif

namespace Tolvarine::detail::TOLVARINE_KERNEL_NAMESPACE {

namespace {

#if defined(TOLVARINE_KERNEL_NARROWER)
namespace narrower = Tolvarine::detail::TOLVARINE_KERNEL_NARROWER;
constexpr bool has_narrower = true;
#else
namespace narrower = Tolvarine::detail::TOLVARINE_KERNEL_NAMESPACE;  // never called: there is none narrower
constexpr bool has_narrower = false;
#endif

// One register of rows, each lane an ordinary double operation. Wider than the instruction set's registers, the
// compiler would split it through memory.
constexpr std::size_t lanes = TOLVARINE_KERNEL_LANES;
typedef double Lanes __attribute__((vector_size(8 * TOLVARINE_KERNEL_LANES)));
typedef long long Mask __attribute__((vector_size(8 * TOLVARINE_KERNEL_LANES)));
// Registers of centres squared_distances carries at once: enough for the 21 peaks of a basic function.
constexpr std::size_t centre_registers = (24 + lanes - 1) / lanes < 4 ? (24 + lanes - 1) / lanes : 4;

// Passed by reference: a vector argument or result would change the calling convention between the variants.
inline void load(Lanes& v, const double* p) {
    std::memcpy(&v, p, sizeof v);
}

// `Vectors` registers of rows, each summed over the columns in order: the registers start at `first`, `first +
// lanes`, …, the last at `last` (which may overlap the one before: its rows are then computed twice, alike).
template <int Vectors>
void row_block(const double* columns, std::size_t rows, std::size_t column_count, const double* x, const int* selected,
               const double* shift, const double* target, double* y, std::size_t first, std::size_t last) {
    std::size_t starts[Vectors];
    for (int v = 0; v + 1 < Vectors; ++v) starts[v] = first + lanes * static_cast<std::size_t>(v);
    starts[Vectors - 1] = last;
    Lanes sums[Vectors];
    for (int v = 0; v < Vectors; ++v) load(sums[v], target + starts[v]);
    for (std::size_t j = 0; j < column_count; ++j) {
        const double d = scalar::difference(x, selected, shift, j);
        const double* column = columns + j * rows;
        for (int v = 0; v < Vectors; ++v) {
            Lanes entries;
            load(entries, column + starts[v]);
            sums[v] += d * entries;
        }
    }
    // Last register first: a later load of a whole register of y (the box map's, the at-target check's) then finds
    // one store that holds all of it and takes it from there, rather than waiting for two overlapping stores to
    // reach the cache.
    for (int v = Vectors - 1; v >= 0; --v) std::memcpy(y + starts[v], &sums[v], sizeof(Lanes));
}

// row_block with `count` registers, at most Vectors.
template <int Vectors>
void row_block_of(std::size_t count, const double* columns, std::size_t rows, std::size_t column_count, const double* x,
                  const int* selected, const double* shift, const double* target, double* y, std::size_t first,
                  std::size_t last) {
    if constexpr (Vectors > 1) {
        if (count < Vectors) {
            row_block_of<Vectors - 1>(count, columns, rows, column_count, x, selected, shift, target, y, first, last);
            return;
        }
    }
    row_block<Vectors>(columns, rows, column_count, x, selected, shift, target, y, first, last);
}

}  // namespace

// Every row's sum is a chain of dependent additions as long as the row, so the rows go through in as few passes as
// the registers allow, the passes as even as can be; a last register that would run past the end is moved back to
// end at the last row.
void shifted_product(const double* columns, std::size_t rows, std::size_t column_count, const double* x,
                     const int* selected, const double* shift, const double* target, double* y) {
    if (has_narrower && rows < lanes) {
        narrower::shifted_product(columns, rows, column_count, x, selected, shift, target, y);
        return;
    }
    if (rows < lanes) {
        scalar::shifted_product(columns, rows, column_count, x, selected, shift, target, y);
        return;
    }
    constexpr std::size_t most = TOLVARINE_KERNEL_VECTORS;
    const std::size_t registers = (rows + lanes - 1) / lanes;
    const std::size_t passes = (registers + most - 1) / most;
    std::size_t done = 0;
    for (std::size_t pass = 0; pass < passes; ++pass) {
        const std::size_t count = (registers - done + (passes - pass) - 1) / (passes - pass);
        const std::size_t first = done * lanes;
        const std::size_t end = first + lanes * (count - 1);
        const std::size_t last = end < rows - lanes ? end : rows - lanes;
        row_block_of<TOLVARINE_KERNEL_VECTORS>(count, columns, rows, column_count, x, selected, shift, target, y, first,
                                               last);
        done += count;
    }
}

void box_map(const double* y, std::size_t size, const double* source_lower, const double* source_width,
             const double* target_lower, const double* target_width, double* z) {
    if (has_narrower && size < lanes) {
        narrower::box_map(y, size, source_lower, source_width, target_lower, target_width, z);
        return;
    }
    scalar::box_map(y, size, source_lower, source_width, target_lower, target_width, z);
}

bool any_apart(const double* a, const double* b, std::size_t size, double gap) {
    if (has_narrower && size < lanes) return narrower::any_apart(a, b, size, gap);
    Mask apart{};
    std::size_t i = 0;
    for (; i + lanes <= size; i += lanes) {
        Lanes left;
        Lanes right;
        load(left, a + i);
        load(right, b + i);
        const Lanes difference = left - right;
        apart |= (difference > gap) | (difference < -gap);
    }
    bool found = false;
    for (std::size_t lane = 0; lane < lanes; ++lane) found = found || apart[lane] != 0;
    return found || scalar::any_apart(a + i, b + i, size - i, gap);
}

bool any_nan(const double* x, std::size_t size) {
    if (has_narrower && size < lanes) return narrower::any_nan(x, size);
    Mask nan{};
    std::size_t i = 0;
    for (; i + lanes <= size; i += lanes) {
        Lanes values;
        load(values, x + i);
        nan |= values != values;
    }
    bool found = false;
    for (std::size_t lane = 0; lane < lanes; ++lane) found = found || nan[lane] != 0;
    return found || scalar::any_nan(x + i, size - i);
}

void squared_distances(const double* centres, std::size_t count, std::size_t size, const double* x, double* out) {
    if (has_narrower && count < lanes) {
        narrower::squared_distances(centres, count, size, x, out);
        return;
    }
    if (count < lanes) {
        for (std::size_t p = 0; p < count; ++p) {
            double sum = 0.0;
            for (std::size_t i = 0; i < size; ++i) {
                const double difference = x[i] - centres[i * count + p];
                sum += difference * difference;
            }
            out[p] = sum;
        }
        return;
    }
    // Registers of centres as for the rows of shifted_product: a last one past the end is moved back.
    for (std::size_t first = 0; first < count; first += lanes * centre_registers) {
        std::size_t starts[centre_registers];
        std::size_t used = 0;
        for (; used < centre_registers && first + lanes * used < count; ++used) {
            const std::size_t start = first + lanes * used;
            starts[used] = start + lanes <= count ? start : count - lanes;
        }
        Lanes sums[centre_registers] = {};
        for (std::size_t i = 0; i < size; ++i) {
            for (std::size_t v = 0; v < used; ++v) {
                Lanes centre;
                load(centre, centres + i * count + starts[v]);
                const Lanes difference = x[i] - centre;
                sums[v] += difference * difference;
            }
        }
        for (std::size_t v = 0; v < used; ++v) std::memcpy(out + starts[v], &sums[v], sizeof(Lanes));
    }
}

}  // namespace Tolvarine::detail::TOLVARINE_KERNEL_NAMESPACE
