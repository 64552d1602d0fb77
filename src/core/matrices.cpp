/*
 * Generates reproducible random rotation matrices, and affine matrices made by scaling the rows of
 * such a rotation. Angles and scales are drawn as indices into stored tables, and entries are
 * rounded to 12 decimals after each step, which keeps tiny arithmetic differences from building
 * up. The affine routine takes one number from the caller's generator and derives separate streams
 * from it for the rotation and for each row's scale.
 */
#include <array>
#include <cmath>
#include <cstddef>

#include "tolvarine/core.hpp"

namespace Tolvarine::detail {

namespace {

// cos and sin of (e + 1) * pi / 32, stored so that no platform's trigonometry enters the matrices.
constexpr std::array<double, 31> angle_cosines = {
    0.9951847266721969,   0.9807852804032304,  0.9569403357322088,   0.9238795325112867,
    0.881921264348355,    0.8314696123025452,  0.773010453362737,    0.7071067811865476,
    0.6343932841636455,   0.5555702330196023,  0.4713967368259978,   0.38268343236508984,
    0.29028467725446233,  0.19509032201612833, 0.09801714032956077,  0.0,
    -0.09801714032956065, -0.1950903220161282, -0.29028467725446216, -0.3826834323650897,
    -0.4713967368259977,  -0.5555702330196022, -0.6343932841636454,  -0.7071067811865475,
    -0.773010453362737,   -0.8314696123025453, -0.8819212643483549,  -0.9238795325112867,
    -0.9569403357322088,  -0.9807852804032304, -0.9951847266721968};

// Read with the same index as angle_cosines, so the two tables must keep the same order and
// length.
constexpr std::array<double, 31> angle_sines = {
    0.0980171403295606,  0.19509032201612825, 0.29028467725446233, 0.3826834323650898,
    0.47139673682599764, 0.5555702330196022,  0.6343932841636455,  0.7071067811865475,
    0.773010453362737,   0.8314696123025452,  0.8819212643483549,  0.9238795325112867,
    0.9569403357322089,  0.9807852804032304,  0.9951847266721969,  1.0,
    0.9951847266721969,  0.9807852804032304,  0.9569403357322089,  0.9238795325112867,
    0.8819212643483549,  0.8314696123025453,  0.7730104533627371,  0.7071067811865476,
    0.6343932841636455,  0.5555702330196022,  0.47139673682599786, 0.3826834323650899,
    0.2902846772544624,  0.1950903220161286,  0.09801714032956083};

// 10^(k / 16) for k = 0 ... 32.
// clang-format off
constexpr std::array<double, 33> row_scales = {
    1.0, 1.1547819846894583, 1.333521432163324, 1.539926526059492, 1.7782794100389228,
    2.053525026457146, 2.371373705661655, 2.7384196342643614, 3.1622776601683795, 3.651741272548377,
    4.216965034285822, 4.869675251658631, 5.62341325190349, 6.493816315762114, 7.498942093324558,
    8.659643233600654, 10.0, 11.547819846894582, 13.33521432163324, 15.399265260594921,
    17.78279410038923, 20.53525026457146, 23.71373705661655, 27.384196342643612, 31.622776601683793,
    36.51741272548377, 42.169650342858226, 48.696752516586315, 56.23413251903491, 64.93816315762113,
    74.98942093324558, 86.59643233600654, 100.0};
// clang-format on

constexpr std::uint64_t affine_rotation_tag = 0xA4411EULL;
// Differs from the rotation tag so that the same draw r seeds unrelated streams for the rotation
// and the scales.
constexpr std::uint64_t affine_scale_tag = 0xBD07037A5E072222ULL;

}  // namespace

double round12(double value) {
    return std::round(value * 1e12) / 1e12;
}

// Starts from the identity and turns each pair of neighbouring rows once, from the top down. Each
// turn uses two draws, index then direction, and their order determines the matrix; n = 1 draws
// nothing and returns the identity.
std::vector<std::vector<double>> random_rotation_matrix(Generator& generator, std::int32_t n) {
    require(n >= 1, "rotation matrix dimension must be positive");
    const auto size = static_cast<std::size_t>(n);
    std::vector<std::vector<double>> matrix(size, std::vector<double>(size, 0.0));
    for (std::size_t i = 0; i < size; ++i) {
        matrix[i][i] = 1.0;
    }
    for (std::size_t j = 0; j + 1 < size; ++j) {
        const auto e = static_cast<std::size_t>(uniform_int(generator, 0, 30));
        const std::int32_t f = uniform_int(generator, 0, 1);
        const double c = angle_cosines[e];
        // Negating the sine alone reverses the turn, so 31 stored angles serve both directions.
        const double s = f == 1 ? angle_sines[e] : -angle_sines[e];
        auto& upper_row = matrix[j];
        auto& lower_row = matrix[j + 1];
        for (std::size_t k = 0; k < size; ++k) {
            // Both old entries are saved first, because the second assignment still needs the
            // value that the first overwrites.
            const double a = upper_row[k];
            const double b = lower_row[k];
            // For n = 2, index 15 has cosine 0 and sine 1; with f = 1 the identity becomes the
            // rows (0, −1) and (1, 0).
            upper_row[k] = round12(c * a - s * b);
            lower_row[k] = round12(c * b + s * a);
        }
    }
    return matrix;
}

std::vector<std::vector<double>> random_affine_matrix(Generator& generator, std::int32_t n) {
    // This is the only draw from the caller's generator, so its state advances equally whatever n
    // is.
    const std::uint64_t r = generator();
    Generator rotation_generator(mix_seed(r ^ affine_rotation_tag));
    auto matrix = random_rotation_matrix(rotation_generator, n);
    for (std::size_t i = 0; i < matrix.size(); ++i) {
        // Each row's scale has a stream of its own, so it depends only on r and the row.
        Generator scale_generator(
            mix_seed(r ^ affine_scale_tag ^ ((static_cast<std::uint64_t>(i) + 1) * mix_multiplier_1)));
        // The range covers the 33 table entries, scales 1 to 100. Index 8 gives about 3.1623,
        // which turns an entry of 0.5 into 1.581138830084 after rounding.
        const double scale = row_scales[static_cast<std::size_t>(uniform_int(scale_generator, 0, 32))];
        for (double& entry : matrix[i]) {
            entry = round12(entry * scale);
        }
    }
    return matrix;
}

}  // namespace Tolvarine::detail
