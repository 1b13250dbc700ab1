// Prepare keeps neither records nor rows (StreamedPreparation), and reads a
// file whose rows come to more than it keeps a second time; what it writes
// and why it refuses must be what the image's steps make of the same file
// from their lists.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "FirmwareTestSupport.h"
#include "NamedCases.h"
#include "base/Crc32.h"
#include "firmware/Preparation.h"
#include "firmware/StreamedPreparation.h"
#include "firmware/TransferProfiles.h"

namespace {

using named_cases::PrintTo;

struct Outcome {
    bool ready = false;
    std::string reason;
    std::string text;  // tmp.txt, when ready
    std::string bin;   // tmp.bin, when ready
};

// The steps of a preparation on the image's lists, in Prepare's order, with
// bad records accepted.
Outcome FromLists(const PreparationSettings& settings, const std::filesystem::path& s19, const TempDir& dir) {
    FirmwareImage image;
    image.Configure(*settings.image);
    if (image.ReadS19File(s19.string()) == 0) {
        return {false, "Build S19 block list error", {}, {}};
    }
    if (image.BuildRawBlocks() == 0) {
        return {false, "Build Raw block list error", {}, {}};
    }
    if (settings.upsOrder) {
        if (auto complaint = image.ReorderForUpsUpdate()) {
            return {false, *complaint, {}, {}};
        }
    }
    if (auto complaint = image.CheckImageRows()) {
        return {false, *complaint, {}, {}};
    }
    const std::filesystem::path text = dir.Path() / "list.txt", bin = dir.Path() / "list.bin";
    EXPECT_EQ(image.WriteTextFile(text.string()), 1);
    EXPECT_EQ(image.WriteBinFile(bin.string()), 1);
    return {true, "", ReadFileBytes(text), ReadFileBytes(bin)};
}

void ExpectTheSame(const PreparationSettings& settings, const std::string& s19) {
    const TempDir dir;
    const ScopedCurrentDir here(dir.Path());
    const std::filesystem::path file = dir.Write("fw.s19", s19);
    const Outcome lists = FromLists(settings, file, dir);
    const PreparationResult result = Prepare(settings, file.string(), {true, nullptr});
    ASSERT_EQ(result.ready, lists.ready) << result.reason << " / " << lists.reason;
    if (!lists.ready) {
        EXPECT_EQ(result.reason, lists.reason);
        EXPECT_FALSE(std::filesystem::exists("tmp.txt") || std::filesystem::exists("tmp.bin"));
        return;
    }
    EXPECT_EQ(ReadFileBytes("tmp.txt"), lists.text);
    EXPECT_EQ(ReadFileBytes("tmp.bin"), lists.bin);
    EXPECT_EQ(result.bytes, lists.bin);
    EXPECT_EQ(result.imageBytes, lists.bin.size());
    EXPECT_EQ(result.imageCrc32, Crc32::Of(lists.bin));
    EXPECT_EQ(result.rows, lists.bin.size() / (static_cast<std::size_t>(settings.image->rowSize) + 4));
}

const PreparationSettings UPS_FAMILY_2{ImageSettings::For(TransferProfiles::UpsHid(), ModelFamily::TR), true};
const PreparationSettings UPS_FAMILY_1{ImageSettings::For(TransferProfiles::UpsHid(), ModelFamily::TQ), true};
const PreparationSettings CARD{ImageSettings::For(TransferProfiles::Card(), ModelFamily::TR), false};
const PreparationSettings UPS_SERIAL{ImageSettings::For(TransferProfiles::UpsSerial(), ModelFamily::TR), true};

std::vector<std::string> Rows(int first, int count, int step = 16) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        lines.push_back(S1Row(first + i * step));
    }
    return lines;
}

std::string File(std::vector<std::string> body, bool end = true) {
    body.insert(body.begin(), S0_LINE);
    if (end) {
        body.push_back(S9_LINE);
    }
    return JoinLines(body);
}

struct Case {
    const char* name;
    const PreparationSettings* settings;
    std::string s19;
};

class StreamedPreparationTest : public ::testing::TestWithParam<Case> {};

TEST_P(StreamedPreparationTest, WritesAndRefusesAsTheStepsOnTheLists) { ExpectTheSame(*GetParam().settings, GetParam().s19); }

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Records whose rows make more than the preparation keeps of them in every
// row size, so that it reads the file again, followed by `last`.
std::vector<std::string> Large(const std::vector<std::string>& last) {
    constexpr std::size_t RECORDS = 32 * 1024;
    std::vector<std::string> lines = Rows(0x1000, 0x100);  // 0x1000 to 0x1FFF, again and again
    for (std::size_t i = 0; lines.size() < RECORDS; ++i) {
        lines.push_back(lines[i]);
    }
    return Joined(lines, last);
}

INSTANTIATE_TEST_SUITE_P(
    Files, StreamedPreparationTest,
    ::testing::Values(
        Case{"UpsFamily2", &UPS_FAMILY_2, File(Rows(0xE000, 16))},
        Case{"UpsFamily1", &UPS_FAMILY_1, File(Rows(0xF9C0, 16))},
        Case{"UpsSerial", &UPS_SERIAL, File(Joined(Rows(0x8000, 3, 48), Rows(0xFA00, 16)))},
        Case{"Card", &CARD, File(Rows(0xE000, 16))},
        Case{"FixedRowAtE600", &UPS_FAMILY_2, File(Joined(Rows(0xE600, 8), Rows(0xF000, 4)))},
        Case{"ShortRecordsAndGaps", &UPS_SERIAL,
             File({S1Line(0x8000, Bytes(1, 8)), S1Row(0x8030), S1Line(0xFA00, Bytes(7, 8)), S1Row(0xFA40)})},
        Case{"LowerCaseDigits", &CARD, File({"S1138000aabbccddeeff00112233445566778899aa5b", S1Row(0x8010)})},
        Case{"RecordOfTwentyBytesShiftsTheNext", &UPS_SERIAL,
             File(Joined({S1Row(0x8000), S1Line(0x8010, Bytes(0x40, 20)), S1Row(0x8020)}, Rows(0xFA00, 8)))},
        Case{"RecordOffTheGrid", &UPS_FAMILY_2, File(Joined(Rows(0xE000, 6), {S1Row(0xE068)}))},
        Case{"RecordLongerThanARow", &UPS_FAMILY_2, File(Joined(Rows(0xE000, 6), {S1Line(0xE060, Bytes(0, 32))}))},
        Case{"ShortLine", &CARD, File({S1Row(0x8000), S1Row(0x8010).substr(0, 21)})},
        Case{"NoEndRecord", &CARD, File(Rows(0x8000, 4), false)},
        Case{"TooFewRowsForTheOrder", &UPS_FAMILY_2, File(Rows(0xE000, 3))},
        Case{"NoRowAtFA30", &UPS_FAMILY_1, File(Rows(0xE000, 16))},
        Case{"FewerThanThreeRowsBeforeFA30", &UPS_FAMILY_1, File(Rows(0xFA00, 8))},
        Case{"NoRowAtFA00", &UPS_SERIAL, File(Rows(0x8000, 16))},
        Case{"OneRecord", &UPS_FAMILY_2, File({}, false)},
        Case{"ReadAgainUpsFamily2", &UPS_FAMILY_2, File(Large(Rows(0xF000, 4)))},
        Case{"ReadAgainUpsFamily1", &UPS_FAMILY_1, File(Large(Rows(0xF9C0, 16)))},
        Case{"ReadAgainUpsSerial", &UPS_SERIAL, File(Large(Rows(0xFA00, 8)))},
        Case{"ReadAgainCard", &CARD, File(Large({}))},
        Case{"ReadAgainRecordOfTwentyBytes", &UPS_SERIAL,
             File(Large(Joined({S1Row(0x8000), S1Line(0x8010, Bytes(0x40, 20)), S1Row(0x8020)}, Rows(0xFA00, 8))))},
        Case{"LargeWithoutRowAtFA30", &UPS_FAMILY_1, File(Large({}))},
        Case{"EmptyFile", &CARD, ""}),
    named_cases::ByName());

// Files of records at random places of the pages the rules look at, of
// random lengths, for each kind of preparation.
TEST(StreamedPreparationSweepTest, WritesAndRefusesAsTheStepsOnTheListsForRandomFiles) {
    std::mt19937 random(0x53EA);
    const std::vector<int> pages = {0x0000, 0x8000, 0xDC00, 0xE600, 0xF800, 0xFA00, 0xFB00, 0xFF00};
    const std::vector<int> lengths = {16, 16, 16, 8, 4, 20, 32};
    for (int file = 0; file < 60; ++file) {
        std::vector<std::string> lines;
        const int records = 2 + static_cast<int>(random() % 40);
        for (int i = 0; i < records; ++i) {
            const int page = pages[random() % pages.size()];
            const int offset = static_cast<int>(random() % 16) * (random() % 4 == 0 ? 8 : 16) % 256;
            lines.push_back(S1Line((page + offset) & 0xFFFF, Bytes(static_cast<int>(random() % 256),
                                                                  lengths[random() % lengths.size()])));
        }
        const std::string s19 = File(lines, random() % 8 != 0);
        for (const PreparationSettings* settings : {&UPS_FAMILY_2, &UPS_FAMILY_1, &CARD, &UPS_SERIAL}) {
            SCOPED_TRACE("file " + std::to_string(file) + ", row size " + std::to_string(settings->image->rowSize));
            ExpectTheSame(*settings, s19);
        }
    }
}

// A file read again that is not as it was at the first reading is refused,
// and nothing is written.
TEST(StreamedPreparationSweepTest, AFileChangedBetweenItsReadingsIsRefused) {
    const TempDir dir;
    const ScopedCurrentDir here(dir.Path());
    const std::filesystem::path file = dir.Write("fw.s19", File(Large(Rows(0xF000, 4))));
    FirmwareImage image;
    image.Configure(*UPS_FAMILY_2.image);
    StreamedPreparation steps(image, true, false);
    ASSERT_EQ(steps.ReadS19File(file.string()), 1);
    ASSERT_EQ(steps.BuildRawBlocks(), 1);
    dir.Write("fw.s19", File(Large(Rows(0xF000, 3))));
    EXPECT_EQ(steps.CheckImageRows(), "The S19 file changed while it was prepared");
    EXPECT_FALSE(std::filesystem::exists("tmp.txt") || std::filesystem::exists("tmp.bin"));
}

}  // namespace
