#include "NamedCases.h"
#include "link/HidReportDescriptor.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "support/FakeHidrawRoot.h"

namespace {

using named_cases::PrintTo;

using Bytes = std::vector<unsigned char>;

struct Lengths {
    int input;
    int output;
    int feature;
};

void ExpectLengths(const HidCapabilities& caps, const Lengths& expected) {
    EXPECT_EQ(caps.inputReportByteLength, expected.input);
    EXPECT_EQ(caps.outputReportByteLength, expected.output);
    EXPECT_EQ(caps.featureReportByteLength, expected.feature);
}

// ---- Descriptors of real devices, lengths worked out by hand in each file.

struct RealDescriptor {
    const char* name;
    std::string file;
    std::size_t size;
    Lengths lengths;
    bool numbered;
};

class HidReportDescriptorReal : public testing::TestWithParam<RealDescriptor> {};

TEST_P(HidReportDescriptorReal, GivesTheLengthsOfTheDevice) {
    const Bytes descriptor = FakeHidrawRoot::DescriptorFixture(GetParam().file);
    ASSERT_EQ(descriptor.size(), GetParam().size);
    const HidCapabilities caps = HidReportDescriptor::Capabilities(descriptor);
    ExpectLengths(caps, GetParam().lengths);
    EXPECT_EQ(caps.numberedReports, GetParam().numbered);
    EXPECT_TRUE(caps.wellFormed);
}

// A descriptor cut short anywhere is never read past its end and never
// yields a report larger than the whole descriptor declares.
TEST_P(HidReportDescriptorReal, EveryTruncationStaysWithinTheFullLengths) {
    const Bytes descriptor = FakeHidrawRoot::DescriptorFixture(GetParam().file);
    for (std::size_t cut = 0; cut < descriptor.size(); ++cut) {
        const Bytes head(descriptor.begin(), descriptor.begin() + static_cast<std::ptrdiff_t>(cut));
        const HidCapabilities caps = HidReportDescriptor::Capabilities(head);
        EXPECT_LE(caps.inputReportByteLength, GetParam().lengths.input) << "cut at " << cut;
        EXPECT_LE(caps.outputReportByteLength, GetParam().lengths.output) << "cut at " << cut;
        EXPECT_LE(caps.featureReportByteLength, GetParam().lengths.feature) << "cut at " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(
    HidPublicDevices, HidReportDescriptorReal,
    testing::Values(RealDescriptor{"Ups5131Of2007", "ups-5131-2007.hex", 183, {7, 0, 23}, true},
                    RealDescriptor{"SilabsHidToUart", "silabs-hid-to-uart.hex", 68, {61, 61, 0}, true},
                    RealDescriptor{"BootKeyboard", "boot-keyboard.hex", 63, {9, 2, 0}, false}),
    named_cases::ByName());

// ---- Synthetic descriptors for the rules the real ones do not reach.

struct Synthetic {
    std::string name;
    Bytes bytes;
    Lengths lengths;
    bool numbered;
    bool wellFormed;
};


class HidReportDescriptorRules : public testing::TestWithParam<Synthetic> {};

TEST_P(HidReportDescriptorRules, GivesTheExpectedLengths) {
    const HidCapabilities caps = HidReportDescriptor::Capabilities(GetParam().bytes);
    ExpectLengths(caps, GetParam().lengths);
    EXPECT_EQ(caps.numberedReports, GetParam().numbered);
    EXPECT_EQ(caps.wellFormed, GetParam().wellFormed);
}

INSTANTIATE_TEST_SUITE_P(
    HidSyntheticDescriptors, HidReportDescriptorRules,
    testing::Values(
        Synthetic{"Empty", {}, {0, 0, 0}, false, true},
        // 3 bits make one byte, 9 bits two.
        Synthetic{"BitsRoundUpToBytes",
                  {0x75, 0x01, 0x95, 0x03, 0x81, 0x02, 0x95, 0x09, 0x91, 0x02},
                  {2, 3, 0}, false, true},
        // The fields of one ID add up even when other IDs come between; the
        // largest report counts.
        Synthetic{"LargestReportIdWins",
                  {0x75, 0x08, 0x85, 0x01, 0x95, 0x04, 0x81, 0x02, 0x85, 0x02, 0x95, 0x03, 0x81, 0x02,
                   0x85, 0x01, 0x95, 0x05, 0x81, 0x02, 0x85, 0x03, 0x95, 0x07, 0xB1, 0x02},
                  {10, 0, 8}, true, true},
        // Pop brings back size, count and report ID: ID 2 holds 16 bytes,
        // ID 1 two fields of 2 bytes after the Pop.
        Synthetic{"PushPopRestoresGlobals",
                  {0x75, 0x08, 0x95, 0x02, 0x85, 0x01, 0xA4, 0x85, 0x02, 0x95, 0x10, 0x81, 0x02, 0xB4,
                   0x81, 0x02, 0x81, 0x02},
                  {17, 0, 0}, true, true},
        // A long item's data looks like items but is skipped whole.
        Synthetic{"LongItemsAreSkipped",
                  {0x75, 0x08, 0x95, 0x02, 0xFE, 0x04, 0xAA, 0x95, 0x7F, 0x81, 0x02, 0xFE, 0x00, 0x01,
                   0x81, 0x02},
                  {3, 0, 0}, false, true},
        // Size code 3 carries four data bytes.
        Synthetic{"FourByteItemData",
                  {0x77, 0x08, 0x00, 0x00, 0x00, 0x97, 0x20, 0x00, 0x00, 0x00, 0x91, 0x02},
                  {0, 33, 0}, false, true},
        // Collections, usages and the other globals size nothing.
        Synthetic{"CollectionsAndLocalsSizeNothing",
                  {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x19, 0x01, 0x29, 0x08, 0x15, 0x00, 0x25, 0x01,
                   0xA1, 0x02, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0xC0, 0xC0},
                  {2, 0, 0}, false, true},
        // Broken descriptors: what was parsed, or a length of 0 where no
        // buffer could hold the report.
        Synthetic{"TruncatedShortItem",
                  {0x75, 0x08, 0x95, 0x04, 0x81, 0x02, 0x91}, {5, 0, 0}, false, false},
        Synthetic{"TruncatedLongItem",
                  {0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0xFE, 0x10, 0x00, 0x01, 0x02}, {2, 0, 0}, false, false},
        Synthetic{"TruncatedLongItemHeader", {0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0xFE, 0x05}, {2, 0, 0}, false,
                  false},
        Synthetic{"PopWithoutPush", {0x75, 0x08, 0x95, 0x01, 0xB4, 0x81, 0x02}, {2, 0, 0}, false, false},
        Synthetic{"EndCollectionWithoutCollection", {0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0xC0}, {2, 0, 0}, false,
                  false},
        Synthetic{"UnclosedCollection", {0xA1, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02}, {2, 0, 0}, false,
                  false},
        Synthetic{"ReportIdZero", {0x85, 0x00, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02}, {2, 0, 0}, false, false},
        Synthetic{"ReportIdAboveOneByte", {0x86, 0x00, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02}, {2, 0, 0},
                  false, false},
        Synthetic{"LargestReportTheKernelTakes", {0x75, 0x08, 0x96, 0xFF, 0x3F, 0x81, 0x02}, {16384, 0, 0}, false,
                  true},
        Synthetic{"OneByteTooLarge", {0x75, 0x08, 0x96, 0x00, 0x40, 0x81, 0x02, 0x95, 0x01, 0x91, 0x02},
                  {0, 2, 0}, false, false},
        Synthetic{"HugeSizeTimesCount",
                  {0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x02, 0x81, 0x02, 0x81,
                   0x02},
                  {0, 0, 0}, false, false}),
    named_cases::ByName());

TEST(HidReportDescriptor, DeepPushNestingIsRefusedNotFollowed) {
    const Bytes tail = {0x75, 0x08, 0x95, 0x03, 0x81, 0x02};
    Bytes bytes(10000 + tail.size(), 0xA4);  // Push, again and again
    std::copy(tail.begin(), tail.end(), bytes.end() - static_cast<long>(tail.size()));
    const HidCapabilities caps = HidReportDescriptor::Capabilities(bytes);
    EXPECT_EQ(caps.inputReportByteLength, 4);
    EXPECT_FALSE(caps.wellFormed);
}

// Random bytes, weighted towards the items that size reports: whatever comes,
// the parser stays inside the buffer (checked by the sanitizers) and the
// lengths stay within what a buffer may hold.
TEST(HidReportDescriptor, RandomBytesNeverGiveAnImpossibleLength) {
    const Bytes interesting = {0x75, 0x77, 0x95, 0x96, 0x97, 0x81, 0x91, 0xB1, 0x85,
                               0xA4, 0xB4, 0xA1, 0xC0, 0xFE, 0xFF, 0x00};
    std::mt19937 random(20240611);
    for (int round = 0; round < 3000; ++round) {
        Bytes bytes(random() % 200);
        for (unsigned char& b : bytes) {
            b = random() % 2 == 0 ? interesting[random() % interesting.size()] : static_cast<unsigned char>(random());
        }
        const HidCapabilities caps = HidReportDescriptor::Capabilities(bytes);
        for (int length : {caps.inputReportByteLength, caps.outputReportByteLength, caps.featureReportByteLength}) {
            ASSERT_GE(length, 0);
            ASSERT_LE(length, HidReportDescriptor::MAX_REPORT_BYTES);
        }
    }
}

}  // namespace
