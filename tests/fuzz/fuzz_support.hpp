#pragma once

#include <yaml-cpp/yaml.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>

#include "files/yaml_io.hpp"

namespace fuzz_support {

/// The input as a YAML document, parsed as the loaders parse a file of that content.
inline YAML::Node parse(const std::uint8_t* data, std::size_t size) {
    return YAML::Load(std::string(reinterpret_cast<const char*>(data), size));
}

/// Runs `body` under the read budget a file of `size` bytes gets. The errors a caller is promised (invalid
/// argument, the YAML library's own) end the input; any other exception is a finding, so the run aborts.
template <class Body>
void run_like_a_loader(std::size_t size, Body body) {
    try {
        const Tolvarine::detail::YamlReadBudget budget(size);
        body();
    } catch (const std::invalid_argument&) {
    } catch (const YAML::Exception&) {
    } catch (const std::exception& error) {
        std::fprintf(stderr, "unexpected exception: %s\n", error.what());
        std::abort();
    }
}

}  // namespace fuzz_support
