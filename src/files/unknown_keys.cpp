/*
 * Checks the keys of a YAML map against a list of known ones and suggests the closest for each
 * stranger. The collector is not passed in: a scope object stores its address in a thread-local
 * pointer, and check_known_keys looks there, so the check does nothing on a thread without a
 * scope.
 */
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "files/yaml_io.hpp"

namespace Tolvarine::detail {

namespace {

thread_local UnknownKeys* active_keys = nullptr;

// Edits (insertions, deletions, substitutions) between two texts.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    // One row of the table is kept: row[j] is the distance from the part of `a` read so far to the
    // first j characters of `b`.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            // Before this assignment row[j] still belongs to the previous character of `a`, row[j
            // - 1] already to this one, and `diagonal` saves the overwritten neighbour.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// How far a known key is from a misspelt one: a key cut short or run on (scale for scale_factor) comes first, then
// the fewest edits.
std::pair<bool, std::size_t> key_distance(std::string_view key, std::string_view known) {
    // Pairs compare the flag first, and false sorts before true: scale against scale_factor gives
    // {false, 7}, which beats a one-edit match {true, 1}.
    const bool extends = known.starts_with(key) || key.starts_with(known);
    return {!extends, extends ? std::max(key.size(), known.size()) - std::min(key.size(), known.size())
                              : edit_distance(key, known)};
}

// The first of the closest known keys.
std::string_view nearest(std::string_view key, std::initializer_list<std::string_view> known) {
    // `known` must not be empty, because the result is dereferenced.
    return *std::min_element(known.begin(), known.end(), [key](std::string_view a, std::string_view b) {
        return key_distance(key, a) < key_distance(key, b);
    });
}

}  // namespace

// Only the address is kept, so `keys` must outlive the scope; nested scopes must end in reverse
// order to restore the right pointer.
UnknownKeyScope::UnknownKeyScope(UnknownKeys& keys) : previous_(active_keys) {
    active_keys = &keys;
}

UnknownKeyScope::~UnknownKeyScope() {
    active_keys = previous_;
}

void check_known_keys(const YAML::Node& map, std::initializer_list<std::string_view> known) {
    UnknownKeys* keys = active_keys;
    if (keys == nullptr || !map.IsMap()) return;
    for (const auto& entry : map) {
        const std::string key = entry.first.IsScalar() ? entry.first.Scalar() : std::string("(not a text)");
        if (std::find(known.begin(), known.end(), key) != known.end()) continue;
        const std::string shown = escape_invalid_utf8(key);
        const std::string hint = "; did you mean " + std::string(nearest(key, known)) + "?";
        // In strict mode the first unknown key throws, so no warning is added.
        require(!keys->strict, "unknown key " + shown + " refused in strict mode" + hint);
        keys->warnings.push_back("unknown key " + shown + " ignored" + hint);
    }
}

}  // namespace Tolvarine::detail
