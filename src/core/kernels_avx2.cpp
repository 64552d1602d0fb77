// Builds the four-double kernels, leaving sizes below four to baseline.
#define TOLVARINE_KERNEL_NAMESPACE avx2
#define TOLVARINE_KERNEL_LANES 4
#define TOLVARINE_KERNEL_VECTORS 8
#define TOLVARINE_KERNEL_NARROWER baseline
#include "core/kernel_bodies.hpp"
