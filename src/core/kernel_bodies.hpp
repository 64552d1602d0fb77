// The bodies of the kernels declared in kernels.hpp, included once per instruction set by a file compiled for it.
// Only this header and <cstddef>/<cstring> may be included there: an inline function from a shared header compiled
// for a wider instruction set could be the copy the linker keeps for every caller.
//
// TOLVARINE_KERNEL_NAMESPACE names the variant, TOLVARINE_KERNEL_LANES is the number of doubles in one of its
// registers and TOLVARINE_KERNEL_VECTORS how many registers of rows a block carries at once.

#include <cstddef>
#include <cstring>

namespace Tolvarine::detail::TOLVARINE_KERNEL_NAMESPACE {

namespace {

// One register of rows, each lane an ordinary double operation. Wider than the instruction set's registers, the
// compiler would split it through memory.
constexpr std::size_t lanes = TOLVARINE_KERNEL_LANES;
typedef double Lanes __attribute__((vector_size(8 * TOLVARINE_KERNEL_LANES)));

// Passed by reference: a vector argument or result would change the calling convention between the variants.
inline void load(Lanes& v, const double* p) {
    std::memcpy(&v, p, sizeof v);
}

inline double difference(const double* x, const int* selected, const double* shift, std::size_t j) {
    return (selected != nullptr ? x[selected[j]] : x[j]) - shift[j];
}

// Rows [first, first + lanes·Vectors) in registers, each summed over the columns in order.
template <int Vectors>
void row_block(const double* columns, std::size_t rows, std::size_t column_count, const double* x,
               const int* selected, const double* shift, const double* target, double* y, std::size_t first) {
    Lanes sums[Vectors];
    for (int v = 0; v < Vectors; ++v) load(sums[v], target + first + lanes * v);
    for (std::size_t j = 0; j < column_count; ++j) {
        const double d = difference(x, selected, shift, j);
        const double* column = columns + j * rows + first;
        for (int v = 0; v < Vectors; ++v) {
            Lanes entries;
            load(entries, column + lanes * v);
            sums[v] += d * entries;
        }
    }
    for (int v = 0; v < Vectors; ++v) std::memcpy(y + first + lanes * v, &sums[v], sizeof(Lanes));
}

}  // namespace

void shifted_product(const double* columns, std::size_t rows, std::size_t column_count, const double* x,
                     const int* selected, const double* shift, const double* target, double* y) {
    constexpr std::size_t wide = lanes * TOLVARINE_KERNEL_VECTORS;
    std::size_t i = 0;
    for (; i + wide <= rows; i += wide) {
        row_block<TOLVARINE_KERNEL_VECTORS>(columns, rows, column_count, x, selected, shift, target, y, i);
    }
    for (; i + lanes <= rows; i += lanes) row_block<1>(columns, rows, column_count, x, selected, shift, target, y, i);
    for (; i < rows; ++i) {
        double sum = target[i];
        for (std::size_t j = 0; j < column_count; ++j) sum += difference(x, selected, shift, j) * columns[j * rows + i];
        y[i] = sum;
    }
}

void box_map(const double* y, std::size_t size, const double* source_lower, const double* source_width,
             const double* target_lower, const double* target_width, double* z) {
    for (std::size_t i = 0; i < size; ++i) {
        const double middle = target_width[i] * 0.5 + target_lower[i];
        const double mapped = ((y[i] - source_lower[i]) / source_width[i]) * target_width[i] + target_lower[i];
        z[i] = source_width[i] == 0.0 ? middle : mapped;
    }
}

}  // namespace Tolvarine::detail::TOLVARINE_KERNEL_NAMESPACE
