// Rows of 128 built from S19 files that srec_cat made, compared with the
// filled binary image srec_cat computes from the same file.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "FirmwareTestSupport.h"
#include "NamedCases.h"

// The declaration must stay outside the unnamed namespace. Inside it the name would have internal
// linkage and would not refer to the C library's variable.
extern char** environ;

namespace {

using named_cases::PrintTo;

constexpr int IMAGE_START = 0x8000;
// The end is exclusive, one past the highest address that 16 bits can hold, so the image covers
// 0x8000 bytes or 256 pages.
constexpr int IMAGE_END = 0x10000;
constexpr int PAGE = 128;
constexpr int RECORD_BYTES = PAGE + 4;

// Looks for the name in each folder of PATH. An unset PATH counts as empty, and empty entries are
// skipped. After the last folder there is no colon, so the rest becomes empty and the loop ends.
bool SrecCatInstalled() {
    const char* path = std::getenv("PATH");
    std::string rest = path != nullptr ? path : "";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string folder = rest.substr(0, colon);
        if (!folder.empty() && std::filesystem::exists(std::filesystem::path(folder) / "srec_cat")) {
            return true;
        }
        rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
    }
    return false;
}

// Runs a program from PATH and returns its exit status (-1 when it did not run).
int RunProgram(std::vector<std::string> arguments) {
    // The pointers lead into the strings of the by-value parameter, which must not change until
    // the program has been started. The null pointer added at the end is what marks the end of the
    // list for posix_spawnp().
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    // A child that was ended by a signal has no exit status, so it also gives -1 and cannot pass
    // for success.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

std::string Hex(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
    return text;
}

struct Segment {
    int address;
    std::string bytes;
};

// Random data in 16-aligned segments with holes between them, laid out so
// that every 128-byte page holding data holds it from its first byte on
// (the rows then start on page boundaries and never overlap). Some segments
// end inside a page, some start a page with a few bytes only, and one page
// is at 0xFA00 for the UPS order.
std::vector<Segment> RandomSegments(unsigned seed) {
    // The C++ standard fixes the number sequence of mt19937 for a given seed, so a failing seed
    // gives the same segments again. The order of the draws is part of that: an extra call to
    // random changes everything after it.
    std::mt19937 random(seed);
    auto below = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    auto bytes = [&random](int n) {
        std::string data;
        for (int i = 0; i < n; ++i) {
            data.push_back(static_cast<char>(random() & 0xFF));
        }
        return data;
    };
    std::vector<Segment> segments;
    int nextFree = IMAGE_START;
    for (int page = IMAGE_START; page < IMAGE_END; page += PAGE) {
        // A page below nextFree is already reached by the segment before, which then covers its
        // first byte. The page at 0xFA00 skips the one-in-four draw, so it has data in every run.
        if (page < nextFree || (page != 0xFA00 && below(4) != 0)) {
            continue;
        }
        const int first = below(3) == 0 ? 1 + below(15) : 1 + below(PAGE);
        segments.push_back({page, bytes(first)});
        int end = page + first;
        // The first part is rounded up to 16 and 16 to 48 bytes are added. With 20 bytes that
        // gives 32, and the second part starts at offset 48, 64 or 80. It therefore never shares a
        // 16-byte block with the first.
        const int secondStart = page + (first + 15) / 16 * 16 + 16 * (1 + below(3));
        if (secondStart < page + PAGE && below(2) == 0) {
            const int second = std::min(1 + below(3 * PAGE), IMAGE_END - secondStart);
            segments.push_back({secondStart, bytes(second)});
            end = secondStart + second;
        }
        // Rounds up to the next page: an end of 0x8085 gives 0x8100, so no new segment starts in a
        // page that is partly in use.
        nextFree = (end + PAGE - 1) / PAGE * PAGE;
    }
    return segments;
}

// One layout of random segments, from its seed.
struct SeedCase {
    const char* name;
    unsigned seed;
};

class SrecCatImageTest : public FirmwareTest, public ::testing::WithParamInterface<SeedCase> {};

TEST_P(SrecCatImageTest, RowsOf128EqualTheFilledImage) {
    if (!SrecCatInstalled()) {
        GTEST_SKIP() << "srec_cat is not installed";
    }
    const std::vector<Segment> segments = RandomSegments(GetParam().seed);
    std::vector<std::string> toS19 = {"srec_cat"};
    std::vector<bool> hasData(IMAGE_END - IMAGE_START, false);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const std::string name = "part" + std::to_string(i) + ".bin";
        toS19.insert(toS19.end(), {dir.Write(name, segments[i].bytes).string(), "-binary", "-offset",
                                   Hex(segments[i].address)});
        for (std::size_t at = 0; at < segments[i].bytes.size(); ++at) {
            hasData[static_cast<std::size_t>(segments[i].address - IMAGE_START) + at] = true;
        }
    }
    const std::string s19 = (dir.Path() / "image.s19").string();
    const std::string filled = (dir.Path() / "filled.bin").string();
    toS19.insert(toS19.end(), {"-o", s19, "-motorola", "-output-block-size=16", "-address-length=2",
                               "-disable=data-count", "-header=test", "-execution-start-address=0x8000"});
    ASSERT_EQ(RunProgram(toS19), 0);
    ASSERT_EQ(RunProgram({"srec_cat", s19, "-motorola", "-fill", "0xFF", Hex(IMAGE_START), Hex(IMAGE_END), "-offset",
                   "-" + Hex(IMAGE_START), "-o", filled, "-binary"}),
              0);
    const std::string reference = ReadFileBytes(filled);
    ASSERT_EQ(reference.size(), static_cast<std::size_t>(IMAGE_END - IMAGE_START));

    image.Configure({LINK_SERIAL, TARGET_UPS, 2, PAGE});
    ASSERT_EQ(image.ReadS19File(s19), 1);
    ASSERT_EQ(image.BuildRawBlocks(), 1);
    ASSERT_EQ(image.ReorderForUpsUpdate(), std::nullopt);
    ASSERT_EQ(image.CheckImageRows(), std::nullopt);
    ASSERT_EQ(image.WriteBinFile((dir.Path() / "tmp.bin").string()), 1);

    const std::string bin = ReadFileBytes(dir.Path() / "tmp.bin");
    ASSERT_EQ(bin.size() % RECORD_BYTES, 0u);
    std::vector<int> rowStarts;
    // The first record is the marked copy of the 0xFA00 row.
    for (std::size_t at = RECORD_BYTES; at < bin.size(); at += RECORD_BYTES) {
        const int address = static_cast<std::uint8_t>(bin[at + 1]) * 256 + static_cast<std::uint8_t>(bin[at + 2]);
        SCOPED_TRACE("record at " + Hex(address));
        EXPECT_EQ(static_cast<std::uint8_t>(bin[at]), RECORD_BYTES);
        EXPECT_EQ(static_cast<std::uint8_t>(bin[at + 3]), PAGE);
        ASSERT_GE(address, IMAGE_START);
        ASSERT_LE(address + PAGE, IMAGE_END);
        EXPECT_EQ(bin.substr(at + 4, PAGE), reference.substr(static_cast<std::size_t>(address - IMAGE_START), PAGE));
        rowStarts.push_back(address);
    }
    // Every page with data is sent, once.
    std::vector<int> pagesWithData;
    for (int page = IMAGE_START; page < IMAGE_END; page += PAGE) {
        for (int at = page; at < page + PAGE; ++at) {
            if (hasData[static_cast<std::size_t>(at - IMAGE_START)]) {
                pagesWithData.push_back(page);
                break;
            }
        }
    }
    EXPECT_EQ(rowStarts, pagesWithData);
}

INSTANTIATE_TEST_SUITE_P(Seeds, SrecCatImageTest,
                         ::testing::Values(SeedCase{"Seed1", 1}, SeedCase{"Seed2", 2}, SeedCase{"Seed3", 3},
                                           SeedCase{"Seed4", 4}, SeedCase{"Seed5", 5}, SeedCase{"Seed6", 6}),
                         named_cases::ByName());

}  // namespace
