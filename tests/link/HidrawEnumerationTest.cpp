/*
 * Checks two things: that a device's ids are read from the HID_ID line of uevent text, and that
 * hidraw entries are listed from a directory tree. The parser runs over a table of texts, each
 * paired with the ids it must yield or with none. The listing runs on a fake root that each test
 * fills itself, so the result does not depend on what is attached to the machine.
 */
#include "NamedCases.h"
#include "link/HidrawEnumeration.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/FakeHidrawRoot.h"

namespace {

using named_cases::PrintTo;

struct UeventCase {
    std::string name;
    std::string uevent;
    std::optional<HidId> id;
};


class HidrawUevent : public testing::TestWithParam<UeventCase> {};

TEST_P(HidrawUevent, ParsesTheHidIdLine) {
    const std::optional<HidId> id = ParseHidId(GetParam().uevent);
    // Ends the case when only one side has an id, so the expected id may be dereferenced below
    // once id itself is known to be set.
    ASSERT_EQ(id.has_value(), GetParam().id.has_value());
    if (id) {
        EXPECT_EQ(id->bus, GetParam().id->bus);
        EXPECT_EQ(id->vendorId, GetParam().id->vendorId);
        EXPECT_EQ(id->productId, GetParam().id->productId);
    }
}

// WideIdsKept needs more than 16 bits: 0x11A2B must not be cut to 0x1A2B. In NoHidIdLine the key
// stands inside the HID_NAME value, so it counts only at the start of a line.
INSTANTIATE_TEST_SUITE_P(
    HidUevents, HidrawUevent,
    testing::Values(
        UeventCase{"Usb", "DRIVER=hid-generic\nHID_ID=0003:00000665:00005161\nHID_NAME=UPS\n", HidId{3, 0x665, 0x5161}},
        UeventCase{"LowerCaseWithoutNewline", "HID_ID=0005:0000abcd:0000ef01", HidId{5, 0xABCD, 0xEF01}},
        UeventCase{"WideIdsKept", "HID_ID=0003:00011A2B:00003C4D\n", HidId{3, 0x11A2B, 0x3C4D}},
        UeventCase{"NoHidIdLine", "DRIVER=hid-generic\nHID_NAME=HID_ID=0003:00000665:00005161\n", std::nullopt},
        UeventCase{"TwoFields", "HID_ID=0003:00000665\n", std::nullopt},
        UeventCase{"FourFields", "HID_ID=0003:00000665:00005161:0001\n", std::nullopt},
        UeventCase{"NotHex", "HID_ID=0003:0000066G:00005161\n", std::nullopt},
        UeventCase{"Signed", "HID_ID=0003:-0000665:00005161\n", std::nullopt},
        UeventCase{"NineDigits", "HID_ID=0003:100000665:00005161\n", std::nullopt},
        UeventCase{"EmptyField", "HID_ID=0003::00005161\n", std::nullopt},
        UeventCase{"Empty", "", std::nullopt}),
    named_cases::ByName());

TEST(HidrawEnumeration, ListsInterfacesInNumericOrderAndSkipsOthers) {
    FakeHidrawRoot root;
    const std::vector<unsigned char> descriptor = FakeHidrawRoot::VendorDescriptor(9, 9);
    // Added as 10, 2, 1, 3: sorting by name would put hidraw10 before hidraw2.
    root.AddDevice(10, 0x1111, 0x0010, descriptor, FakeHidrawRoot::Node::Missing);
    root.AddDevice(2, 0x1111, 0x0002, descriptor, FakeHidrawRoot::Node::Missing);
    root.AddDevice(1, 0x1111, 0x0001, descriptor, FakeHidrawRoot::Node::Missing);
    root.AddDevice(3, 0x1111, 0x0003, descriptor, FakeHidrawRoot::Node::Missing);
    root.Write("sys/class/hidraw/hidraw3/device/uevent", "HID_NAME=no ids here\n");
    // These two carry well-formed ids, so only their directory names can keep them out.
    root.Write("sys/class/hidraw/hidrawX/device/uevent", "HID_ID=0003:00001111:00000099\n");
    root.Write("sys/class/hidraw/input7/device/uevent", "HID_ID=0003:00001111:00000098\n");

    const std::vector<HidrawInterface> found = EnumerateHidraw(root.Path());

    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].number, 1u);
    EXPECT_EQ(found[1].number, 2u);
    EXPECT_EQ(found[2].number, 10u);
    EXPECT_EQ(found[2].id.productId, 0x0010u);
    EXPECT_EQ(found[2].node, root.Path() / "dev" / "hidraw10");
    EXPECT_EQ(ReadReportDescriptor(found[2].reportDescriptor), descriptor);
}

TEST(HidrawEnumeration, MissingRootListsNothing) {
    FakeHidrawRoot root;
    EXPECT_TRUE(EnumerateHidraw(root.Path() / "nowhere").empty());
    EXPECT_FALSE(ReadReportDescriptor(root.Path() / "nowhere").has_value());
}

}  // namespace
