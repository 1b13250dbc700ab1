#pragma once

#include <gtest/gtest.h>

#include <concepts>
#include <ostream>
#include <string>
#include <string_view>

// Every parameterized suite names its cases after their `name` field, so
// that a test listing (ctest -N, --gtest_list_tests) and a failure read
// "HidTrUps" rather than an index or the bytes of the case:
//
//   namespace {
//   using named_cases::PrintTo;  // the case prints as its name
//   struct Case { const char* name; ... };
//   INSTANTIATE_TEST_SUITE_P(Cases, Suite, ::testing::Values(...), named_cases::ByName());
//
// A case's name is a valid test name: letters, digits and no underscore.
namespace named_cases {

template <typename Case>
concept Named = requires(const Case& c) {
    { c.name } -> std::convertible_to<std::string_view>;
};

// The test name generator.
struct ByName {
    template <Named Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return std::string(std::string_view(info.param.name));
    }
};

// GoogleTest's printer of a case, found through the case's namespace.
template <Named Case>
void PrintTo(const Case& c, std::ostream* out) {
    *out << std::string_view(c.name);
}

}  // namespace named_cases
