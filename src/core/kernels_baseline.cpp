// Builds the kernels with two doubles in each register.
#define TOLVARINE_KERNEL_NAMESPACE baseline
#define TOLVARINE_KERNEL_LANES 2
#define TOLVARINE_KERNEL_VECTORS 8
#include "core/kernel_bodies.hpp"
