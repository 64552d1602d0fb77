#define TOLVARINE_KERNEL_NAMESPACE avx2
#define TOLVARINE_KERNEL_VECTORS 2
#include "core/kernel_bodies.hpp"
