// The cases of the links against the fake hidraw root and pseudo-terminals;
// the kernel stage runs the same table against USB gadgets (tests/kernel).
#include <gtest/gtest.h>

#include "FakeBench.h"
#include "LinkCases.h"

namespace {

using namespace link_cases;

class LinkCaseTest : public testing::TestWithParam<LinkCase> {};

TEST_P(LinkCaseTest, OnTheFakeRoot) {
    FakeBench bench;
    GetParam().body(bench);
}

INSTANTIATE_TEST_SUITE_P(Links, LinkCaseTest, testing::ValuesIn(LinkCasesFor(false)),
                         [](const testing::TestParamInfo<LinkCase>& info) { return info.param.name; });

}  // namespace
