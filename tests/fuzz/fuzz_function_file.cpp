// Reads arbitrary bytes as a function specification file, as load_function_spec does.
#include "fuzz_support.hpp"
#include "tolvarine/spec.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_support::run_like_a_loader(size, [&] {
        const Tolvarine::FunctionSpec spec =
            Tolvarine::detail::function_spec_from_yaml(fuzz_support::parse(data, size));
        // Whatever was read can be written again.
        (void)Tolvarine::detail::function_spec_to_yaml(spec);
    });
    return 0;
}
