// The cases of the links against USB gadgets and the kernel's own drivers,
// run inside the stage's guest (scripts/kernel/stage.sh).
#include <gtest/gtest.h>

#include "GadgetBench.h"
#include "LinkCases.h"

namespace {

using namespace link_cases;

class KernelLinkCaseTest : public testing::TestWithParam<LinkCase> {};

TEST_P(KernelLinkCaseTest, OverUsbGadgets) {
    GadgetBench bench;
    GetParam().body(bench);
}

INSTANTIATE_TEST_SUITE_P(Links, KernelLinkCaseTest, testing::ValuesIn(LinkCasesFor(true)),
                         [](const testing::TestParamInfo<LinkCase>& info) { return info.param.name; });

}  // namespace
