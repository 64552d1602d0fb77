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

/// One row of a table of invalid calls.
struct ErrorCase {
    const char* name;
    std::function<void()> call;
    const char* message;
};

inline void expect_invalid_arguments(const std::vector<ErrorCase>& cases) {
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        expect_invalid_argument(c.call, c.message);
    }
}

}  // namespace test_support
