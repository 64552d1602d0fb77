// A core file that includes a suite header and a public header of the function layer: the layer check must refuse
// both.
#include "suite/member.hpp"
#include "tolvarine/spec.hpp"
