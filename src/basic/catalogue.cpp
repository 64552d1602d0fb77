#include "catalogue.hpp"

#include <array>
#include <stdexcept>

#include "multimodal.hpp"

namespace Tolvarine {

namespace {

// Indexed by id - 1.
// The number of basic functions is this table's length; it is written nowhere else.
constexpr auto catalogue = std::to_array<detail::BasicFunctionInfo>({
    {"Sphere", "Basic function, Sphere, unimodal, separable, convex.", -5.0, 5.0},
    {"Ellipsoidal", "Basic function, Ellipsoidal, unimodal, separable, ill-conditioned.", -5.0, 5.0},
    {"SumDifferentPowers",
     "Basic function, Sum Different Powers, unimodal, separable, heterogeneous coordinate exponents.", -5.0, 5.0},
    {"BuecheRastrigin", "Basic function, Bueche-Rastrigin, multimodal, separable, asymmetric and highly periodic.",
     -50.0, 50.0},
    {"LinearSlope", "Basic function, Linear Slope, unimodal, separable, nonsmooth at the optimum.", -5.0, 5.0},
    {"AttractiveSector",
     "Basic function, Attractive Sector, unimodal, non-separable when externally rotated, strongly anisotropic.", -5.0,
     5.0},
    {"StepEllipsoidal", "Basic function, Step Ellipsoidal, unimodal, non-smooth, ill-conditioned.", -5.0, 5.0},
    {"StepRastrigin", "Basic function, Step Rastrigin, multimodal, separable, non-continuous.", -5.0, 5.0},
    {"Rosenbrock", "Basic function, Rosenbrock, unimodal, non-separable, narrow curved valley.", -5.0, 5.0},
    {"Ackley", "Basic function, Ackley, multimodal, non-separable, many local minima.", -100.0, 100.0},
    {"Rastrigin", "Basic function, Rastrigin, multimodal, separable, highly periodic.", -5.0, 5.0},
    {"Griewank", "Basic function, Griewank, multimodal, non-separable, oscillatory product term.", -20.0, 20.0},
    {"Schwefel", "Basic function, Schwefel, multimodal, separable, deceptive and rugged.", -500.0, 500.0},
    {"SharpRidge", "Basic function, Sharp Ridge, unimodal, non-separable, ridge-shaped valley.", -50.0, 50.0},
    {"Weierstrass",
     "Basic function, Weierstrass, multimodal, non-separable when externally rotated, fractal ruggedness.", -50.0,
     50.0},
    {"SchafferF7", "Basic function, Schaffer F7, multimodal, non-separable, pairwise radial coupling.", -5.0, 5.0},
    {"SchafferF7Cond1000", "Basic function.", -5.0, 5.0},
    {"GriewankRosenbrock",
     "Basic function, Griewank-Rosenbrock F8F2, multimodal, non-separable, funnel-like composition.", -20.0, 20.0},
    {"Gallagher21", "Basic function, Gallagher 21 peaks, multimodal, non-separable, few dominant peaks.", -5.0, 5.0},
    {"Katsuura", "Basic function, Katsuura, multimodal, non-separable, highly rugged.", -50.0, 50.0},
    {"LunacekBiRastrigin", "Basic function, Lunacek bi-Rastrigin, multimodal, deceptive, double-funnel landscape.",
     -5.0, 5.0},
    {"Zakharov", "Basic function, Zakharov, unimodal, non-separable, polynomial coupling.", -5.0, 5.0},
    {"Levy", "Basic function, Levy, multimodal, non-separable, periodic structure.", -20.0, 20.0},
    // The optimum search covers [0, pi]; a wider box would hold lower values than the optimum (sin x > 0
    // below -pi), so the box is that interval.
    {"Michalewicz", "Basic function, Michalewicz, multimodal, non-separable, many sharp local minima.", 0.0,
     detail::pi},
    {"DixonPrice", "Basic function, Dixon-Price, unimodal, non-separable, curved valley.", -5.0, 5.0},
    {"BentCigar", "Basic function, Bent Cigar, unimodal, separable, extreme ill-conditioning.", -5.0, 5.0},
    {"HappyCat", "Basic function, HappyCat, multimodal, non-separable, flat ridge structure.", -2.0, 1.0},
    {"HGBat", "Basic function, HGBat, multimodal, non-separable, flat ridge structure.", -2.0, 1.0},
    {"HCF", "Basic function, HCF, unimodal, separable, exponential growth with L1 norm.", -5.0, 5.0},
    {"SchafferF6", "Basic function, Schaffer F6, multimodal, non-separable, pairwise radial coupling.", -5.0, 5.0},
    {"Step", "Basic function, Step, unimodal, separable, piecewise constant.", -5.0, 5.0},
    {"Quartic", "Basic function, Quartic, unimodal, separable, degree-4 polynomial.", -50.0, 50.0},
    {"Exponential", "Basic function, Exponential, unimodal, separable, smooth basin.", -5.0, 5.0},
    {"StyblinskiTang", "Basic function, Styblinski-Tang, multimodal, separable, many local minima.", -5.0, 5.0},
});

// Bit id set for the multimodal ids 4, 8, 10-13, 15-21, 23, 24, 30 and 34.
constexpr unsigned long long multimodal_mask = 0x441BFBD10ULL;
static_assert(catalogue.size() < 64, "the multimodal mask has one bit per id");

}  // namespace

const detail::BasicFunctionInfo& detail::basic_function_info(BasicFunctionId id) {
    const int value = static_cast<int>(id);
    require(is_basic_function_value(value), "unknown basic function id");
    return catalogue[static_cast<std::size_t>(value - 1)];
}

bool detail::is_white_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string detail::normalize_spec_name(std::string_view text) {
    std::string key;
    key.reserve(text.size());
    for (const char c : text) {
        if (c == '-' || c == '_' || is_white_space(c)) continue;
        key.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return key;
}

std::string to_string(BasicFunctionId id) {
    return std::string(detail::basic_function_info(id).name);
}

bool is_multimodal(BasicFunctionId id) {
    const int value = static_cast<int>(id);
    return detail::is_basic_function_value(value) && ((multimodal_mask >> value) & 1ULL) != 0;
}

bool is_unimodal(BasicFunctionId id) {
    return !is_multimodal(id);
}

std::vector<BasicFunctionId> list_basic_functions() {
    std::vector<BasicFunctionId> ids;
    ids.reserve(catalogue.size());
    for (int value = 1; value <= static_cast<int>(catalogue.size()); ++value) {
        ids.push_back(static_cast<BasicFunctionId>(value));
    }
    return ids;
}

std::vector<BasicFunctionId> unimodalF_list() {
    std::vector<BasicFunctionId> ids;
    for (const BasicFunctionId id : list_basic_functions()) {
        if (is_unimodal(id)) ids.push_back(id);
    }
    return ids;
}

std::vector<BasicFunctionId> multimodalF_list() {
    std::vector<BasicFunctionId> ids;
    for (const BasicFunctionId id : list_basic_functions()) {
        if (is_multimodal(id)) ids.push_back(id);
    }
    return ids;
}

std::optional<BasicFunctionId> detail::find_basic_function_id(std::string_view text) {
    const std::string key = normalize_spec_name(text);
    for (const BasicFunctionId id : list_basic_functions()) {
        if (normalize_spec_name(basic_function_info(id).name) == key) return id;
    }
    return std::nullopt;
}

bool detail::is_basic_function_value(int value) {
    return value >= 1 && value <= static_cast<int>(catalogue.size());
}

BasicFunctionId parse_basic_function_id(const std::string& text) {
    if (const auto id = detail::find_basic_function_id(text)) return *id;
    throw std::invalid_argument("unknown basic function name: " + text);
}

}  // namespace Tolvarine
