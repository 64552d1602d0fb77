/*
 * Spreads points over a box so that each coordinate, cut into count equal cells, has one point in
 * every cell. A shuffled cell order is drawn per coordinate; the point then sits at a random
 * offset in its cell or at the cell's middle. Generators are keyed by seed, tag and coordinate
 * index and not by the dimension, so adding coordinates leaves the earlier ones unchanged. A new
 * count does change the points. The last two functions build on this to place centers in a
 * shrunken box and to extend a given prefix to a full point.
 */
#include <algorithm>
#include <cstddef>
#include <numeric>
#include <utility>

#include "tolvarine/core.hpp"

namespace Tolvarine::detail {

namespace {

constexpr std::uint64_t permutation_tag = 0x2EA2A773F1C4C195ULL;
constexpr std::uint64_t stratified_tag = 0x81BBDDC6F037E37AULL;

// Fisher-Yates from the back; a single entry draws nothing.
std::vector<std::int32_t> shuffled_order(Generator& generator, std::int32_t count) {
    std::vector<std::int32_t> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    for (std::int32_t n = count; n >= 2; --n) {
        const std::int32_t t = uniform_int(generator, 0, n - 1);
        std::swap(order[static_cast<std::size_t>(n - 1)], order[static_cast<std::size_t>(t)]);
    }
    return order;
}

std::vector<std::vector<double>> zero_points(std::int32_t count, int dimension) {
    return std::vector<std::vector<double>>(static_cast<std::size_t>(count),
                                            std::vector<double>(static_cast<std::size_t>(dimension), 0.0));
}

}  // namespace

// Shrinks the box about its middle: [0, 10] with factor 0.5 has middle 5 and half width 2.5,
// giving [2.5, 7.5].
Domain centered_scaled_domain(const Domain& box, double factor) {
    require(factor > 0.0 && factor <= 1.0, "domain scale factor must be in (0, 1]");
    const auto dimension = static_cast<std::size_t>(box.dimension());
    Domain scaled = box;
    for (std::size_t i = 0; i < dimension; ++i) {
        const double l = box.lower[i];
        const double u = box.upper[i];
        const double middle = (l + u) * 0.5;
        const double half_width = ((u - l) * 0.5) * factor;
        scaled.lower[i] = middle - half_width;
        scaled.upper[i] = half_width + middle;
    }
    return scaled;
}

std::vector<std::vector<double>> prefix_stable_latin_hypercube_points_in_domain(std::uint64_t seed, std::uint64_t tag,
                                                                                const Domain& box, std::int32_t count) {
    require(count >= 0, "latin hypercube sample count must be nonnegative");
    const int dimension = box.dimension();
    require(dimension >= 1, "latin hypercube domain dimension must be positive");
    auto points = zero_points(count, dimension);
    if (count == 0) {
        return points;
    }
    const std::uint64_t base = seed ^ (tag * golden_gamma);
    const auto cells = static_cast<double>(count);
    for (int j = 0; j < dimension; ++j) {
        // Counting from j + 1 keeps the product nonzero for the first coordinate, whose key would
        // otherwise equal base.
        const std::uint64_t coordinate_key = (static_cast<std::uint64_t>(j + 1) * mix_multiplier_1) ^ base;
        // The tag keeps the shuffle's stream apart from the offset streams, which are derived from
        // the same coordinate key.
        Generator permutation_generator(mix_seed(coordinate_key ^ permutation_tag));
        const auto order = shuffled_order(permutation_generator, count);
        const double lower = box.lower[static_cast<std::size_t>(j)];
        const double width = box.upper[static_cast<std::size_t>(j)] - lower;
        for (std::int32_t i = 0; i < count; ++i) {
            // The offset has a stream of its own per (point, coordinate), so it does not depend on the dimension.
            Generator offset_generator(
                mix_seed((static_cast<std::uint64_t>(i + 1) * mix_multiplier_2) ^ coordinate_key));
            const double u = uniform01(offset_generator);
            const auto index = static_cast<std::size_t>(i);
            // With 4 cells, order 2 and u = 0.5 on [0, 8], the point is (2.5 / 4) * 8 = 5, inside
            // the third cell [4, 6).
            points[index][static_cast<std::size_t>(j)] =
                ((static_cast<double>(order[index]) + u) / cells) * width + lower;
        }
    }
    return points;
}

std::vector<std::vector<double>> deterministic_stratified_points_in_domain(std::uint64_t seed, std::uint64_t tag,
                                                                           const Domain& box, std::int32_t count) {
    require(count >= 0, "deterministic stratified sample count must be nonnegative");
    const int dimension = box.dimension();
    require(dimension >= 1, "deterministic stratified domain dimension must be positive");
    auto points = zero_points(count, dimension);
    if (count == 0) {
        return points;
    }
    // The extra tag gives these points a different shuffle from the latin hypercube points of the
    // same seed and tag.
    const std::uint64_t base = seed ^ (tag * golden_gamma) ^ stratified_tag;
    const auto cells = static_cast<double>(count);
    for (int j = 0; j < dimension; ++j) {
        Generator permutation_generator(mix_seed((static_cast<std::uint64_t>(j + 1) * mix_multiplier_1) ^ base));
        const auto order = shuffled_order(permutation_generator, count);
        const double lower = box.lower[static_cast<std::size_t>(j)];
        const double width = box.upper[static_cast<std::size_t>(j)] - lower;
        for (std::int32_t i = 0; i < count; ++i) {
            const auto index = static_cast<std::size_t>(i);
            // Four cells on [0, 1] give the values 0.125, 0.375, 0.625 and 0.875 in shuffled
            // order; only the order is random.
            points[index][static_cast<std::size_t>(j)] =
                ((static_cast<double>(order[index]) + 0.5) / cells) * width + lower;
        }
    }
    return points;
}

std::vector<std::vector<double>> prefix_stable_latin_hypercube_centers(std::uint64_t seed, std::uint64_t tag,
                                                                       const Domain& box, std::int32_t count,
                                                                       double factor) {
    return prefix_stable_latin_hypercube_points_in_domain(seed, tag, centered_scaled_domain(box, factor), count);
}

// Keeps the prefix exactly as given, neither scaled nor compared with the box, and fills the
// remaining coordinates from a single generated point. Those do not depend on the prefix's values.
std::vector<double> complete_prefix_stable_point(std::uint64_t seed, std::uint64_t tag,
                                                 const std::vector<double>& prefix, const Domain& box, double factor) {
    // Without this check the copy below would write past the end of the point.
    require(prefix.size() <= static_cast<std::size_t>(box.dimension()),
            "coordinate prefix is longer than the domain dimension");
    auto point = std::move(prefix_stable_latin_hypercube_centers(seed, tag, box, 1, factor).front());
    std::copy(prefix.begin(), prefix.end(), point.begin());
    return point;
}

}  // namespace Tolvarine::detail
