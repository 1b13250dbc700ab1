// The kernel stage's suite: GoogleTest's own main, plus a file per case
// under --results DIR, which the host reads back (scripts/kernel).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "CaseResultFiles.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--results") {
            const std::filesystem::path dir = std::filesystem::path(argv[i + 1]) / "cases";
            std::filesystem::create_directories(dir);
            testing::UnitTest::GetInstance()->listeners().Append(new CaseResultFiles(dir));
        }
    }
    return RUN_ALL_TESTS();
}
