#include "tolvarine/collections.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tolvarine/core.hpp"

namespace Tolvarine {

namespace {

namespace fs = std::filesystem;

struct SuiteCollectionEntry {
    int year;
    int version;
    std::string name;
    fs::path path;
};

std::vector<fs::path> search_directories() {
    std::vector<fs::path> candidates;
    if (const char* configured = std::getenv("TOLVARINE_SUITE_DIR"); configured != nullptr && *configured != '\0') {
        candidates.push_back(fs::absolute(configured));
    }
    const fs::path cwd = fs::current_path();
    candidates.push_back(cwd / "suites");
    candidates.push_back(cwd / ".." / "suites");
    candidates.emplace_back(TOLVARINE_SOURCE_SUITE_DIR);
    candidates.emplace_back(TOLVARINE_INSTALLED_SUITE_DIR);

    std::vector<fs::path> directories;
    for (const auto& candidate : candidates) {
        fs::path normal = candidate.lexically_normal();
        if (std::find(directories.begin(), directories.end(), normal) == directories.end()) {
            directories.push_back(std::move(normal));
        }
    }
    return directories;
}

const std::regex& collection_file_pattern() {
    static const std::regex pattern("^([0-9]{4})_v([0-9]+)\\.ya?ml$", std::regex::ECMAScript | std::regex::icase);
    return pattern;
}

std::vector<SuiteCollectionEntry> discover_suite_collections() {
    std::vector<SuiteCollectionEntry> entries;
    for (const auto& directory : search_directories()) {
        if (!fs::is_directory(directory)) continue;
        for (const auto& file : fs::directory_iterator(directory)) {
            const std::string file_name = file.path().filename().string();
            std::smatch match;
            if (!file.is_regular_file() || !std::regex_match(file_name, match, collection_file_pattern())) continue;
            const int year = std::stoi(match[1].str());
            const int version = std::stoi(match[2].str());
            const bool shadowed = std::any_of(entries.begin(), entries.end(), [&](const SuiteCollectionEntry& e) {
                return e.year == year && e.version == version;
            });
            if (shadowed) continue;
            entries.push_back({year, version, load_suite_spec(file.path().string()).suite_label, file.path()});
        }
    }
    std::sort(entries.begin(), entries.end(), [](const SuiteCollectionEntry& a, const SuiteCollectionEntry& b) {
        return a.year != b.year ? a.year < b.year : a.version < b.version;
    });
    return entries;
}

SuiteCollectionEntry find_suite_collection(int year, int version) {
    auto entries = discover_suite_collections();
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const SuiteCollectionEntry& e) {
        return e.year == year && e.version == version;
    });
    if (found == entries.end()) {
        detail::throw_invalid_argument("unsupported Tolvarine suite collection: " + std::to_string(year) + "_v" +
                                       std::to_string(version));
    }
    return std::move(*found);
}

}  // namespace

SuiteCollection::SuiteCollection(int year, int version)
    : year_(year), version_(version), name_(find_suite_collection(year, version).name) {}

int SuiteCollection::number_of_functions() const {
    return suite_collection_number_of_functions(year_, version_);
}

SuiteSpec SuiteCollection::spec() const {
    return suite_collection_spec(year_, version_);
}

BenchmarkSuite SuiteCollection::benchmark_suite(int dimension) const {
    return BenchmarkSuite(suite_collection_spec(year_, version_), dimension);
}

std::vector<SuiteCollectionId> list_suite_collections() {
    std::vector<SuiteCollectionId> ids;
    for (auto& entry : discover_suite_collections()) ids.push_back({entry.year, entry.version, std::move(entry.name)});
    return ids;
}

SuiteCollection suite_collection(int year, int version) {
    return SuiteCollection(year, version);
}

SuiteSpec suite_collection_spec(int year, int version) {
    return load_suite_spec(find_suite_collection(year, version).path.string());
}

int suite_collection_number_of_functions(int year, int version) {
    return suite_collection_spec(year, version).requested_number_of_functions;
}

BenchmarkSuite suite_collection_benchmark_suite(int year, int version, int dimension) {
    return SuiteCollection(year, version).benchmark_suite(dimension);
}

}  // namespace Tolvarine
