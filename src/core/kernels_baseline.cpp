#define TOLVARINE_KERNEL_NAMESPACE baseline
#define TOLVARINE_KERNEL_VECTORS 1
#include "core/kernel_bodies.hpp"
