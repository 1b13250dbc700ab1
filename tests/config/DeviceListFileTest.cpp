/*
 * Writes device list files, sound and malformed, into a temporary folder, loads each with
 * LoadDeviceListFile and compares the entries or the problem text that come back. A table of
 * contents feeds one parameterized test for the reading rules; separate tests cover what a table
 * cannot hold, such as a missing file, a FIFO or a path beyond PATH_MAX. Entry and OneDevice build
 * the expected and the written side. Two results recur: the built-in entry when the file gives no
 * usable count, and an unset entry for a counted device without values.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "NamedCases.h"
#include "TempDir.h"
#include "config/DeviceList.h"
#include "base/UniqueFd.h"

// Stays outside the unnamed namespace so that argument-dependent lookup finds it beside
// DeviceEntry; a failed comparison then prints the fields instead of raw bytes.
void PrintTo(const DeviceEntry& e, std::ostream* out) {
    *out << "{vid " << e.vid << " '" << e.vidText << "', pid " << e.pid << " '" << e.pidText
         << "', model '" << e.model << "', interface '" << e.interfaceName << "'}";
}

namespace {

using named_cases::PrintTo;

using namespace std::string_literals;

// An entry keeps each number twice, as parsed and as written, and both are compared: 0x4B and 75
// give the same vid but different texts.
DeviceEntry Entry(int vid, std::string vidText, int pid, std::string pidText, std::string model,
                  std::string interfaceName) {
    DeviceEntry entry;
    entry.vid = vid;
    entry.vidText = std::move(vidText);
    entry.pid = pid;
    entry.pidText = std::move(pidText);
    entry.model = std::move(model);
    entry.interfaceName = std::move(interfaceName);
    return entry;
}

// The one entry expected whenever the count is missing, empty, 65535 or out of range, whatever
// device sections the file has. 75 and 0x4b are the same number.
const DeviceEntry BUILT_IN = Entry(CARD_VENDOR_ID, "0x1209", 75, "0x4b", "TR48K", "HID");
// Expected for a counted device whose keys are all missing or empty. Cases with some keys set
// spell the missing numbers out as 65535 with an empty text.
const DeviceEntry UNSET = DeviceEntry{};

// A file of one device section DEVICE0 holding the given lines.
std::string OneDevice(const std::string& lines) {
    // The lines follow the section header directly, so a case may open further sections in them or
    // leave its last line without a newline.
    return "[DEVICELIST]\nDEVICECOUNT=1\n[DEVICE0]\n" + lines;
}

struct FileCase {
    const char* name;
    std::string content;
    // In the order of the section index, not of the file. An empty list is a result of its own: a
    // count of zero or less gives no entries, not the built-in one.
    std::vector<DeviceEntry> expected;
};


class DeviceListFileCases : public ::testing::TestWithParam<FileCase> {};

// Each case gets its own folder, so no file of another case can be read by mistake. Comparing
// whole vectors checks the number and the order of entries too.
TEST_P(DeviceListFileCases, ReadsEntries) {
    TempDir dir;
    const DeviceList list = LoadDeviceListFile(dir.Write("UPSDeviceList.ini", GetParam().content));
    EXPECT_EQ(list.entries, GetParam().expected);
}

// Longer than the 63 characters a model or interface keeps. With HID in front, the interface keeps
// HID and 60 of these letters.
const std::string LONG_MODEL(100, 'M');

// Some inputs are chosen so that a near miss shows. The count 4294967297 would be 1 if it were cut
// to 32 bits, yet the built-in entry is expected. 4294967295 still fits and wraps to -1, while
// 4294967296 counts as missing, though its text is kept. In OverlongLineStaysOneLine, PID=7 starts
// 199 bytes into the line, so a reader that split the line there would set the pid to 7.
INSTANTIATE_TEST_SUITE_P(
    IniRules, DeviceListFileCases,
    ::testing::Values(
        // The device count and the built-in entry.
        FileCase{"CountMissing", "[DEVICELIST]\n[DEVICE0]\nMODEL=X\n", {BUILT_IN}},
        FileCase{"NoDeviceListSection", "[DEVICE0]\nDEVICECOUNT=1\nMODEL=X\n", {BUILT_IN}},
        FileCase{"Count65535", "[DEVICELIST]\nDEVICECOUNT=65535\n[DEVICE0]\nMODEL=X\n", {BUILT_IN}},
        FileCase{"Count65535InHex", "[DEVICELIST]\nDEVICECOUNT=0xffff\n", {BUILT_IN}},
        FileCase{"CountEmpty", "[DEVICELIST]\nDEVICECOUNT=   \n", {BUILT_IN}},
        FileCase{"CountPast32Bits", "[DEVICELIST]\nDEVICECOUNT=4294967297\n", {BUILT_IN}},
        FileCase{"CountZero", "[DEVICELIST]\nDEVICECOUNT=0\n[DEVICE0]\nMODEL=X\n", {}},
        FileCase{"CountNegative", "[DEVICELIST]\nDEVICECOUNT=-2\n[DEVICE0]\nMODEL=X\n", {}},
        FileCase{"CountWithoutDigitsIsZero", "[DEVICELIST]\nDEVICECOUNT=two\n", {}},
        FileCase{"CountTwoOneSection",
                 "[DEVICELIST]\nDEVICECOUNT=2\n[DEVICE0]\nVID=0x0665\nPID=20512\nMODEL=TR1000\n"
                 "INTERFACE=HID\n",
                 {Entry(0x665, "0x0665", 20512, "20512", "TR1000", "HID"), UNSET}},
        FileCase{"SectionsFoundByIndex",
                 "[DEVICE1]\nMODEL=B\nINTERFACE=COM2\n[DEVICE0]\nMODEL=A\n[DEVICELIST]\n"
                 "DEVICECOUNT=2\n",
                 {Entry(65535, "", 65535, "", "A", ""), Entry(65535, "", 65535, "", "B", "COM2")}},
        FileCase{"NamesIgnoreCase",
                 "[devicelist]\nDeviceCount=1\n[Device0]\nvid=0X1A\npId=26\nModel=m\ninterface=hid\n",
                 {Entry(26, "0X1A", 26, "26", "m", "hid")}},

        // Integers: decimal or 0x hexadecimal, leading digits, signs, 32 bits.
        FileCase{"HexAndDecimalSame", OneDevice("VID=0x4B\nPID=75\n"),
                 {Entry(75, "0x4B", 75, "75", "", "")}},
        FileCase{"DigitsUpToFirstOther", OneDevice("VID=75abc\nPID=0x4bz9\n"),
                 {Entry(75, "75abc", 75, "0x4bz9", "", "")}},
        FileCase{"NoDigitsReadZero", OneDevice("VID=abc\nPID=0x\n"),
                 {Entry(0, "abc", 0, "0x", "", "")}},
        FileCase{"Signs", OneDevice("VID=-5\nPID=+0x10\n"), {Entry(-5, "-5", 16, "+0x10", "", "")}},
        FileCase{"NegativeHex", OneDevice("VID=-0x10\n"), {Entry(-16, "-0x10", 65535, "", "", "")}},
        FileCase{"Full32BitsWrap", OneDevice("VID=4294967295\nPID=0xFFFFFFFF\n"),
                 {Entry(-1, "4294967295", -1, "0xFFFFFFFF", "", "")}},
        FileCase{"Past32BitsMissing", OneDevice("VID=4294967296\nPID=0x100000000\n"),
                 {Entry(65535, "4294967296", 65535, "0x100000000", "", "")}},
        FileCase{"HugeNumber", OneDevice("VID=123456789012345678901234567890\n"),
                 {Entry(65535, "123456789012345", 65535, "", "", "")}},
        FileCase{"LeadingZerosKeptInText", OneDevice("VID=000000000000000000075\n"),
                 {Entry(75, "000000000000000", 65535, "", "", "")}},

        // Values: empty is missing, blanks trimmed, quotes, ';' and ':'.
        FileCase{"EmptyValuesMissing", OneDevice("VID=\nPID=  \t\nMODEL=\nINTERFACE=''\n"), {UNSET}},
        FileCase{"BlanksTrimmed", OneDevice("  VID  =  0x10 \t\r\n\tMODEL\t= TR 48K  \r\n"),
                 {Entry(16, "0x10", 65535, "", "TR 48K", "")}},
        FileCase{"QuotesRemoved", OneDevice("MODEL=\"Rack UPS\"\nINTERFACE='HID\"\n"),
                 {Entry(65535, "", 65535, "", "Rack UPS", "'HID\"")}},
        FileCase{"SemicolonInValueKept", OneDevice("MODEL=TR48K ; spare\nINTERFACE=COM1;2\n"),
                 {Entry(65535, "", 65535, "", "TR48K ; spare", "COM1;2")}},
        FileCase{"CommentLines", OneDevice(";MODEL=A\n# MODEL=B\nMODEL=C\n"),
                 {Entry(65535, "", 65535, "", "C", "")}},
        FileCase{"ColonIsNoSeparator", OneDevice("MODEL: A\nINTERFACE:x=HID\n"), {UNSET}},
        FileCase{"IndentedLinesAreNoContinuation",
                 "[DEVICELIST]\nDEVICECOUNT=2\n[DEVICE0]\nMODEL=A\n   VID=7\n   [DEVICE1]\n  MODEL=B\n",
                 {Entry(7, "7", 65535, "", "A", ""), Entry(65535, "", 65535, "", "B", "")}},
        FileCase{"ByteOrderMark", "\xEF\xBB\xBF[DEVICELIST]\r\nDEVICECOUNT=1\r\n[DEVICE0]\r\nMODEL=A\r\n",
                 {Entry(65535, "", 65535, "", "A", "")}},

        // Duplicates: the first key wins, even when it is empty.
        FileCase{"FirstDuplicateWins", OneDevice("VID=1\nvid=2\nMODEL=A\nMODEL=B\n"),
                 {Entry(1, "1", 65535, "", "A", "")}},
        FileCase{"FirstEmptyDuplicateWins", OneDevice("VID=\nVID=5\n"), {UNSET}},
        FileCase{"RepeatedSectionAddsKeys", OneDevice("VID=1\n[DEVICE0]\nVID=2\nPID=3\n"),
                 {Entry(1, "1", 3, "3", "", "")}},
        FileCase{"FirstDuplicateCountWins", "[DEVICELIST]\nDEVICECOUNT=0\nDEVICECOUNT=1\n", {}},

        // Texts cut to their fields.
        FileCase{"TextsCut",
                 OneDevice("VID=0x00000000000000001\nPID=12345678901234567\nMODEL=" + LONG_MODEL +
                           "\nINTERFACE=HID" + LONG_MODEL + "\n"),
                 {Entry(1, "0x0000000000000", 65535, "123456789012345", LONG_MODEL.substr(0, 63),
                        ("HID" + LONG_MODEL).substr(0, 63))}},

        // Input that is not INI text.
        FileCase{"NulEndsLine", OneDevice("MODEL=A\0B\nINTERFACE=HID\n"s),
                 {Entry(65535, "", 65535, "", "A", "HID")}},
        FileCase{"OverlongLineStaysOneLine",
                 OneDevice("MODEL=" + std::string(193, 'x') + "PID=7" + std::string(100000, 'y') +
                           "\nINTERFACE=HID\n"),
                 {Entry(65535, "", 65535, "", std::string(63, 'x'), "HID")}},
        FileCase{"OverlongLastLine", OneDevice("INTERFACE=HID\nMODEL=" + std::string(100000, 'z')),
                 {Entry(65535, "", 65535, "", std::string(63, 'z'), "HID")}},
        FileCase{"OverlongLeadingBlanks", OneDevice(std::string(5000, ' ') + "MODEL=A\n"),
                 {Entry(65535, "", 65535, "", "A", "")}},
        FileCase{"UnclosedSection", "[DEVICELIST\nDEVICECOUNT=0\n", {BUILT_IN}}),
    named_cases::ByName());

TEST(DeviceListFile, MissingFileGivesBuiltInEntry) {
    TempDir dir;
    // The folder exists but nothing was written to it, so only the file itself is missing.
    const DeviceList list = LoadDeviceListFile(dir.Path() / "UPSDeviceList.ini");
    EXPECT_EQ(list.entries, std::vector<DeviceEntry>{BUILT_IN});
    EXPECT_TRUE(list.comPorts.empty());
}

// A reader that opened these paths like ordinary files could hang, so the test also fails by never
// returning.
TEST(DeviceListFile, ThingsThatAreNoFileGiveBuiltInEntry) {
    TempDir dir;
    const std::filesystem::path directory = dir.Path() / "directory.ini";
    std::filesystem::create_directory(directory);
    // A FIFO without a writer would block a plain open for reading.
    const std::filesystem::path fifo = dir.Path() / "fifo.ini";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // /dev/zero has no end of file: reading it to the end would never finish, so it has to be
    // turned down by its type or by a limit on the size.
    for (const auto& path : {directory, fifo, std::filesystem::path("/dev/zero")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(LoadDeviceListFile(path).entries, std::vector<DeviceEntry>{BUILT_IN});
    }
}

TEST(DeviceListFile, BinaryJunkReadsAsMissingKeys) {
    // A fixed seed repeats the same bytes on each run, so a failure can be reproduced.
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string junk;
    for (int i = 0; i < 256 * 1024; ++i) {
        junk.push_back(static_cast<char>(byte(random)));
        // Every 997 bytes, 263 times in all, a real section header is planted. The NUL behind it
        // ends the line, as in the case NulEndsLine, so DEVICECOUNT=3 is never a key and the count
        // stays missing.
        if (i % 997 == 0) {
            junk += "\n[DEVICELIST]\0DEVICECOUNT=3\n\xff"s;
        }
    }
    TempDir dir;
    const DeviceList list = LoadDeviceListFile(dir.Write("UPSDeviceList.ini", junk));
    EXPECT_EQ(list.entries, std::vector<DeviceEntry>{BUILT_IN});
}

// All 500 sections exist, so only the cap can shorten the list: indexes 0 to 127 are kept, and
// M127 is the last model. A count one above the cap and the largest positive 32-bit number behave
// alike.
TEST(DeviceListFile, CountIsCappedAt128Entries) {
    std::string content;
    for (int i = 0; i < 500; ++i) {
        content += "[DEVICE" + std::to_string(i) + "]\nMODEL=M" + std::to_string(i) + "\n";
    }
    TempDir dir;
    for (const char* count : {"129", "500", "0x7fffffff"}) {
        SCOPED_TRACE(count);
        // The count comes after the sections it governs, so the entries cannot be settled while
        // the file is read from top to bottom.
        const DeviceList list = LoadDeviceListFile(
            dir.Write("UPSDeviceList.ini", content + "[DEVICELIST]\nDEVICECOUNT=" + count + "\n"));
        ASSERT_EQ(list.entries.size(), 128u);
        EXPECT_EQ(list.entries.front().model, "M0");
        EXPECT_EQ(list.entries.back().model, "M127");
    }
}

// Builds a directory chain deeper than PATH_MAX with descriptor-relative calls
// (plain paths cannot reach it) and removes it again.
class DeepDirectory {
public:
    // Each level is made and opened relative to the descriptor of the one above, so no call sees a
    // long path. If a directory cannot be made, the loop stops and m_path names only the levels
    // that exist.
    DeepDirectory(const std::filesystem::path& base, int levels) : m_path(base) {
        m_directories.emplace_back(::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        for (int i = 0; i < levels; ++i) {
            const int parent = m_directories.back().Get();
            if (::mkdirat(parent, COMPONENT.c_str(), 0700) != 0) {
                break;
            }
            m_directories.emplace_back(::openat(parent, COMPONENT.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            m_path /= COMPONENT;
        }
    }
    // Works from the deepest level upwards, since only an empty directory can be removed: the file
    // goes first, then each directory through its parent's descriptor.
    ~DeepDirectory() {
        ::unlinkat(m_directories.back().Get(), FILE_NAME, 0);
        // Stops before index 0, the base, which belongs to the caller. With 30 levels there are 31
        // descriptors and 30 removals.
        for (std::size_t i = m_directories.size() - 1; i > 0; --i) {
            m_directories.pop_back();
            ::unlinkat(m_directories.back().Get(), COMPONENT.c_str(), AT_REMOVEDIR);
        }
    }
    // A copy would have a destructor of its own that removed the same directories a second time.
    DeepDirectory(const DeepDirectory&) = delete;
    DeepDirectory& operator=(const DeepDirectory&) = delete;

    // Returns an empty path when the file cannot be opened or is not written whole; the caller's
    // check of the path length then fails.
    std::filesystem::path WriteFile(const std::string& content) {
        UniqueFd fd(::openat(m_directories.back().Get(), FILE_NAME, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (!fd.IsValid() || ::write(fd.Get(), content.data(), content.size()) != static_cast<ssize_t>(content.size())) {
            return {};
        }
        return m_path / FILE_NAME;
    }

private:
    static constexpr const char* FILE_NAME = "UPSDeviceList.ini";
    // 200 characters stay below the usual limit of 255 for one name. 30 levels with their slashes
    // add 6030 bytes, more than the 4096 of PATH_MAX on Linux.
    inline static const std::string COMPONENT = std::string(200, 'd');
    std::filesystem::path m_path;
    // From the base to the deepest level; the last one is where the file is written and the
    // removal begins.
    std::vector<UniqueFd> m_directories;
};

TEST(DeviceListFile, ReadsFileBeyondPathMax) {
    TempDir dir;
    // Declared after dir and so destroyed before it: the chain is gone when the temporary folder
    // is cleaned up.
    DeepDirectory deep(dir.Path(), 30);
    const std::filesystem::path file = deep.WriteFile(OneDevice("MODEL=Deep\n"));
    // Shows that the path really is too long for a single open; otherwise the load below would
    // prove nothing.
    ASSERT_GT(file.native().size(), static_cast<std::size_t>(PATH_MAX));
    EXPECT_EQ(LoadDeviceListFile(file).entries,
              std::vector<DeviceEntry>{Entry(65535, "", 65535, "", "Deep", "")});
}

// One path goes through its states in turn, each step replacing what the one before left there.
// The messages that end with builtIn are those where the file's own list is not used.
TEST(DeviceListProblemTest, SaysWhatIsWrongWithTheFile) {
    TempDir dir;
    const std::filesystem::path file = dir.Path() / "UPSDeviceList.ini";
    const std::string builtIn = "; the built-in entry of the interface card is used";
    EXPECT_EQ(LoadDeviceListFile(file).problem, "UPSDeviceList.ini is missing in " + dir.Path().string() + builtIn);
    std::filesystem::create_directory(file);
    EXPECT_EQ(LoadDeviceListFile(file).problem, "UPSDeviceList.ini is not a regular file" + builtIn);
    // The directory has to go before a regular file can be written under the same name.
    std::filesystem::remove(file);
    // The length is given because the bytes hold NULs, at which a plain C string would end.
    dir.Write("UPSDeviceList.ini", std::string("\x7f\x45\x4c\x46\x02\x01\x01\0\0\0", 10));
    EXPECT_EQ(LoadDeviceListFile(file).problem, "UPSDeviceList.ini holds no settings; it is not an INI file" + builtIn);
    dir.Write("UPSDeviceList.ini", "[DEVICELIST]\nCOUNT=2\n");
    EXPECT_EQ(LoadDeviceListFile(file).problem, "UPSDeviceList.ini names no DEVICECOUNT in [DEVICELIST]" + builtIn);
    dir.Write("UPSDeviceList.ini", "[DEVICELIST]\nDEVICECOUNT=65535\n[DEVICE0]\nMODEL=TR3000\n");
    EXPECT_EQ(LoadDeviceListFile(file).problem,
              "UPSDeviceList.ini sets DEVICECOUNT=65535, which stands for no list of its own" + builtIn);
    // Beyond 32 bits, so it is out of range, unlike 65535, which is a readable number with a
    // meaning of its own.
    dir.Write("UPSDeviceList.ini", "[DEVICELIST]\nDEVICECOUNT=99999999999\n");
    EXPECT_EQ(LoadDeviceListFile(file).problem,
              "UPSDeviceList.ini sets DEVICECOUNT=99999999999, a number out of range, which counts as none" + builtIn);
    // No built-in entry here: the count is usable, so the list stands and only the sections it
    // lacks, 0 and 2 of 0 to 2, are named.
    dir.Write("UPSDeviceList.ini", "[DEVICELIST]\nDEVICECOUNT=3\n[DEVICE1]\nMODEL=TR3000\n");
    EXPECT_EQ(LoadDeviceListFile(file).problem, "UPSDeviceList.ini names 3 devices but has no section DEVICE0, DEVICE2");
    dir.Write("UPSDeviceList.ini", "[DEVICELIST]\nDEVICECOUNT=1\n[DEVICE0]\nMODEL=TR3000\n");
    EXPECT_EQ(LoadDeviceListFile(file).problem, "");
}

}  // namespace
