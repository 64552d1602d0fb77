#include <string>

#include "tolvarine/compositions.hpp"
#include "tolvarine/core.hpp"

namespace Tolvarine {

std::string to_string(CompositionClass value) {
    switch (value) {
        case CompositionClass::None:
            return "NONE";
        case CompositionClass::CpmWeightedSum:
            return "CPM-SUM";
        case CompositionClass::CpmPowerMean:
            return "CPM-PMEAN";
        case CompositionClass::CpmLevelWell:
            return "CPM-LWELL";
        case CompositionClass::CpmMax:
            return "CPM-MAX";
        case CompositionClass::CpmSmoothMax:
            return "CPM-SMOOTHMAX";
        case CompositionClass::CpmConstraintPenalty:
            return "CPM-CONSTR";
        case CompositionClass::CpmLexicographic:
            return "CPM-LEX";
        case CompositionClass::CpmProduct:
            return "CPM-PROD";
        case CompositionClass::CpmMaxPlusMean:
            return "CPM-MAXMEAN";
        case CompositionClass::CpmCvar:
            return "CPM-CVAR";
        case CompositionClass::DpmSoftmax:
            return "DPM-SOFTMAX";
        case CompositionClass::DpmBgSoftmax:
            return "DPM-BGSOFTMAX";
    }
    return "UNKNOWN";
}

double CompositionFunction::apply(const std::vector<double>& x, const std::vector<double>& values) const {
    detail::require(!values.empty(), "composition requires at least one component");
    detail::require(!x.empty(), "composition point must not be empty");
    return raw_apply(x, values);
}

}  // namespace Tolvarine
