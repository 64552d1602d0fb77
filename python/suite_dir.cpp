#include <cstdlib>
#include <filesystem>
#include <string>

#include "bindings.hpp"

namespace Tolvarine::python {

namespace {

constexpr const char* suite_dir_variable = "TOLVARINE_SUITE_DIR";

void set_from_module_file(py::handle module) {
    const auto file = module.attr("__file__").cast<std::string>();
    const auto candidate = std::filesystem::path(file).parent_path() / "suites";
    std::error_code error;
    if (std::filesystem::is_directory(candidate, error)) {
        ::setenv(suite_dir_variable, candidate.string().c_str(), /*overwrite=*/0);
        // os.environ is a snapshot taken at start-up; keep Python's view of the variable in step.
        const py::object environ = py::module_::import("os").attr("environ");
        if (!environ.contains(suite_dir_variable)) environ[suite_dir_variable] = std::getenv(suite_dir_variable);
    }
}

}  // namespace

void ensure_default_suite_dir(py::handle module) noexcept {
    if (std::getenv(suite_dir_variable) != nullptr) return;
    try {
        set_from_module_file(module);
    } catch (...) {
        // A module without a usable __file__ simply leaves the variable unset.
        PyErr_Clear();
    }
}

void ensure_default_suite_dir() noexcept {
    if (std::getenv(suite_dir_variable) != nullptr) return;
    try {
        const py::dict modules = py::module_::import("sys").attr("modules");
        const py::object module =
            modules.contains("tolvarine._tolvarine") ? modules["tolvarine._tolvarine"] : modules["_tolvarine"];
        set_from_module_file(module);
    } catch (...) {
        PyErr_Clear();
    }
}

}  // namespace Tolvarine::python
