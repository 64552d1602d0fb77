// Builds the kernels with eight doubles in each register.
#define TOLVARINE_KERNEL_NAMESPACE avx512
#define TOLVARINE_KERNEL_LANES 8
#define TOLVARINE_KERNEL_VECTORS 8
#include "core/kernel_bodies.hpp"
