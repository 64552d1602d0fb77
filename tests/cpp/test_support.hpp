#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

namespace test_support {

inline constexpr double nan = std::numeric_limits<double>::quiet_NaN();
inline constexpr double inf = std::numeric_limits<double>::infinity();
inline constexpr double largest = std::numeric_limits<double>::max();

/// Expects `call` to throw exactly `type` (not a subclass: an invalid_argument is also a logic_error) with `message`.
inline void expect_error(const std::function<void()>& call, const std::type_info& type, const std::string& message) {
    try {
        call();
        ADD_FAILURE() << "no exception, expected: " << message;
    } catch (const std::exception& error) {
        EXPECT_EQ(typeid(error), type) << error.what();
        EXPECT_EQ(error.what(), message);
    }
}

template <class Exception>
void expect_error(const std::function<void()>& call, const std::string& message) {
    expect_error(call, typeid(Exception), message);
}

inline void expect_invalid_argument(const std::function<void()>& call, const std::string& message) {
    expect_error(call, typeid(std::invalid_argument), message);
}

/// One row of a table of failing calls: a name, the call (given `Args` by the table's loop), the message and the
/// exception type.
template <class... Args>
struct BasicErrorCase {
    std::string name;
    std::function<void(Args&...)> call;
    std::string message;
    const std::type_info* type = &typeid(std::invalid_argument);
};
using ErrorCase = BasicErrorCase<>;

inline void expect_invalid_arguments(const std::vector<ErrorCase>& cases) {
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        expect_error(c.call, *c.type, c.message);
    }
}

}  // namespace test_support
