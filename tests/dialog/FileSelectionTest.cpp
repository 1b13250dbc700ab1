/*
 * Drives the firmware selection handlers of a dialog with recorded view answers, then checks what
 * the preparation logged, which update button it enabled and what it wrote to tmp.bin. A test
 * queues a file path, calls the handler for the UPS or USB panel, and reads the results back from
 * the harness. The log lines follow a fixed order: separator, file name, one line per preparation
 * step, closing separator. Failure tests stop that sequence at a chosen step, and the last group
 * looks in the event log for the reason posted after the failed step.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "DialogHarness.h"
#include "NamedCases.h"
#include "firmware/FirmwareTestSupport.h"
#include "dialog/AppText.h"
#include "base/ControlIds.h"

using namespace ctl;

namespace {

using named_cases::PrintTo;

using Lines = std::vector<std::string>;

const std::string FIXTURE = std::string(TEST_DATA_DIR) + "/firmware/ups-f9e0.s19";

// The order is that of the steps, so a failure case lists the leading entries up to the step that
// fails and ends with that step's error line.
const Lines PREPARED = {"Build S19 block list OK", "Build Raw block list OK", "Write to tmp.txt file OK",
                        "Write to tmp.bin file OK"};

// Concatenates the lists in argument order, which lets an expected log be put together from a
// heading, the step lines and the closing separator.
Lines Join(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

std::size_t BinSize(const DialogHarness& harness) {
    std::error_code error;
    return static_cast<std::size_t>(std::filesystem::file_size(harness.dir.Path() / "tmp.bin", error));
}

// recordSize is both the stride of tmp.bin and the value expected in its first byte, so the size
// byte of a record counts itself too. A 20-byte record, for instance, begins with 20.
struct PanelCase {
    const char* name;
    std::string model;
    bool serial;
    bool ups;
    std::size_t recordSize;
};

class PrepareForDeviceTest : public ::testing::TestWithParam<PanelCase> {};

TEST_P(PrepareForDeviceTest, PreparesRowsForTheOpenDeviceAndEnablesItsButton) {
    const PanelCase& c = GetParam();
    // Just one of the two dialogs is created per case. Both pointers live at test scope because
    // the harness reference below points into whichever one was made.
    std::unique_ptr<HidDialog> hid;
    std::unique_ptr<SerialDialog> serial;
    if (c.serial) {
        serial = std::make_unique<SerialDialog>(c.model);
    } else {
        hid = std::make_unique<HidDialog>(c.model);
    }
    DialogHarness& harness = c.serial ? serial->harness : hid->harness;
    // Drops the lines logged while the device was opened, since the whole log is compared exactly
    // further down.
    harness.view.ClearLog();
    // The answer has to be queued before the handler runs; with none queued, the file dialog
    // counts as cancelled, as the filter test below shows.
    harness.view.QueueFileAnswer(FIXTURE);
    if (c.ups) {
        harness.dialog->OnSelectUpsFirmware();
    } else {
        harness.dialog->OnSelectUsbFirmware();
    }
    const std::string nameLine = c.ups ? "The UPS firmware file name is" : "The USB firmware file name is";
    EXPECT_EQ(harness.view.Log(), Join({{LOG_SEPARATOR, nameLine, FIXTURE}, PREPARED, {LOG_SEPARATOR}}));
    EXPECT_EQ(harness.view.Enabled(c.ups ? IDC_UPS_UPDATE : IDC_USB_UPDATE), true);
    // Preparing for one panel must not switch on the update button of the other.
    EXPECT_EQ(harness.view.Enabled(c.ups ? IDC_USB_UPDATE : IDC_UPS_UPDATE), false);
    // Stops here on an empty file, which would otherwise pass the stride check below, as 0 % 20 is
    // 0.
    ASSERT_GT(BinSize(harness), 0U);
    EXPECT_EQ(BinSize(harness) % c.recordSize, 0U);
    // The cast matters for the serial cases: where char is signed, a byte of 132 would read as
    // -124 and never equal recordSize.
    EXPECT_EQ(static_cast<unsigned char>(ReadFileBytes(harness.dir.Path() / "tmp.bin")[0]), c.recordSize);
}

// The link as well as the model decides the record size: TR3000 gets 20-byte records over HID but
// 132-byte ones over serial, and the card over HID gets 36.
INSTANTIATE_TEST_SUITE_P(Devices, PrepareForDeviceTest,
                         ::testing::Values(PanelCase{"HidTrUps", "TR3000", false, true, 20},
                                           PanelCase{"HidTqUps", "TQ1000", false, true, 20},
                                           PanelCase{"HidCard", "TR-CARD", false, false, 36},
                                           PanelCase{"SerialUps", "TR3000", true, true, 132},
                                           PanelCase{"SerialUsbPanel", "TQ1000", true, false, 132}),
                         named_cases::ByName());

TEST(FileSelectionTest, DialogOffersThePanelsFiltersAndExtension) {
    DialogHarness harness({});
    // No answer is queued for either call, so both dialogs are cancelled and nothing is prepared;
    // only what the dialogs were offered is recorded.
    harness.dialog->OnSelectUpsFirmware();
    harness.dialog->OnSelectUsbFirmware();
    const auto filters = harness.view.FileDialogFilters();
    // One filter list per dialog opened, in call order: index 0 belongs to the UPS panel, index 1
    // to the USB panel. Only the first entry of each list depends on the panel.
    ASSERT_EQ(filters.size(), 2U);
    EXPECT_EQ(filters[0][0].description, "UPS FirmWare Files (*.UPS.S19)");
    EXPECT_EQ(filters[0][0].pattern, "*.UPS.S19");
    EXPECT_EQ(filters[1][0].description, "USB FirmWare Files (*.USB.S19)");
    for (const auto& list : filters) {
        ASSERT_EQ(list.size(), 4U);
        EXPECT_EQ(list[1].description, "FirmWare Files (*.S19)");
        EXPECT_EQ(list[2].description, "All Files (*.*)");
        EXPECT_EQ(list[2].pattern, "*.*");
        // Beside them, S-record files of any case and suffix.
        EXPECT_EQ(list[3].description, "S19 files (*.s19 *.S19 *.srec *.mot)");
        EXPECT_EQ(list[3].pattern, "*.s19;*.S19;*.srec;*.mot");
    }
    EXPECT_EQ(harness.view.FileDialogExtensions(), (Lines{"*.UPS.S19", "*.USB.S19"}));
    // Cancelled both times: only the separators.
    EXPECT_EQ(harness.view.Log(), (Lines{LOG_SEPARATOR, LOG_SEPARATOR}));
}

// The missing device adds a line between the file name and the steps but does not stop them. What
// it changes is the button, which stays off although tmp.bin is written.
TEST(FileSelectionTest, WithoutADeviceTheFilesAreStillWrittenButNotOffered) {
    DialogHarness harness({});
    harness.view.QueueFileAnswer(FIXTURE);
    harness.dialog->OnSelectUpsFirmware();
    EXPECT_EQ(harness.view.Log(), Join({{LOG_SEPARATOR, "The UPS firmware file name is", FIXTURE,
                                         "Please open device first!"},
                                        PREPARED,
                                        {LOG_SEPARATOR}}));
    EXPECT_EQ(harness.view.Enabled(IDC_UPS_UPDATE), false);
    EXPECT_GT(BinSize(harness), 0U);
}

struct FailureCase {
    const char* name;
    std::string model;
    std::string fileContent;  // empty: the file does not exist
    std::string blockingPath;  // made a directory so that writing there fails
    Lines lines;              // after the file name lines
    std::string box;
};

class PrepareFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(PrepareFailureTest, LogsWhereThePreparationStoppedAndKeepsTheButtonOff) {
    const FailureCase& c = GetParam();
    HidDialog hid(c.model);
    TempDir files;
    std::string path = (files.Path() / "firmware.UPS.S19").string();
    if (c.fileContent != "<none>") {
        files.Write("firmware.UPS.S19", c.fileContent.empty() ? ReadFileBytes(FIXTURE) : c.fileContent);
    }
    if (!c.blockingPath.empty()) {
        // The directory goes into the harness's own folder, where the output files are written,
        // not into the one holding the firmware file.
        std::filesystem::create_directory(hid.harness.dir.Path() / c.blockingPath);
    }
    hid.view.ClearLog();
    hid.view.QueueFileAnswer(path);
    hid.dialog.OnSelectUpsFirmware();
    // The closing separator is expected after a failure too, whichever step stopped the
    // preparation.
    EXPECT_EQ(hid.view.Log(), Join({{LOG_SEPARATOR, "The UPS firmware file name is", path}, c.lines,
                                    {LOG_SEPARATOR}}));
    EXPECT_EQ(hid.view.Enabled(IDC_UPS_UPDATE), false);
    // An empty box text means that no box may be opened at all, not that a box without text is
    // expected.
    if (c.box.empty()) {
        EXPECT_TRUE(hid.view.Boxes().empty());
    } else {
        ASSERT_EQ(hid.view.Boxes().size(), 1U);
        EXPECT_EQ(hid.view.Boxes()[0].text, c.box);
        EXPECT_EQ(hid.view.Boxes()[0].caption, APP_CAPTION);
    }
}

// The cases run from the earliest stop to the latest: unknown model, reading, S19 list, tmp.txt,
// tmp.bin. Three of them share the S19 error line, but only the unreadable file opens a box; a
// rejected line or a file without records is reported in the log alone.
INSTANTIATE_TEST_SUITE_P(
    Rows, PrepareFailureTest,
    ::testing::Values(
        FailureCase{"UnknownModel", "XY500", "", "", {"Don't Support This Type UPS!"}, ""},
        FailureCase{"MissingFile", "TR3000", "<none>", "", {"Build S19 block list error"}, "Read File Error !"},
        FailureCase{"RejectedLine", "TR3000", "S00600004844521B\nS2080000000102030405\n", "",
                    {"Build S19 block list error"}, ""},
        FailureCase{"NoRecords", "TR3000", "\n", "", {"Build S19 block list error"}, ""},
        FailureCase{"TxtUnwritable", "TR3000", "", "tmp.txt",
                    {"Build S19 block list OK", "Build Raw block list OK", "Write to tmp.txt file error"},
                    "TXT File Write Error !"},
        FailureCase{"BinUnwritable", "TR3000", "", "tmp.bin",
                    {"Build S19 block list OK", "Build Raw block list OK", "Write to tmp.txt file OK",
                     "Write to tmp.bin file error"},
                    "BIN File Write Error !"}),
    named_cases::ByName());

// A file of zero bytes gets one step further than the single blank line of the NoRecords case: the
// S19 list is accepted and the raw list fails, this time with a box.
TEST(FileSelectionTest, EmptyFileHasNoRecordsToBuildFrom) {
    HidDialog hid("TR3000");
    TempDir files;
    const std::string path = files.Write("empty.UPS.S19", "").string();
    hid.view.ClearLog();
    hid.view.QueueFileAnswer(path);
    hid.dialog.OnSelectUpsFirmware();
    EXPECT_EQ(hid.view.Log(), (Lines{LOG_SEPARATOR, "The UPS firmware file name is", path, "Build S19 block list OK",
                                     "Build Raw block list error", LOG_SEPARATOR}));
    ASSERT_EQ(hid.view.Boxes().size(), 1U);
    EXPECT_EQ(hid.view.Boxes()[0].text, "S19 File Error (B) !");
}

// The S1 count 0x23 is 35 bytes: 2 of address, 32 of data and 1 of checksum. The checksum given is
// 00 where the sum calls for 6C, so the question about a bad record has to be answered Yes before
// the record's width can be what stops the preparation.
TEST(FileSelectionTest, ImageThatWouldBeSentShiftedIsRefused) {
    HidDialog hid("TR3000");
    TempDir files;
    // A record of 32 data bytes would make a 36-byte record in a 20-byte stride.
    const std::string path =
        files.Write("wide.UPS.S19", "S00600004844521B\n"
                                    "S1238000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F00\n"
                                    "S9030000FC\n")
            .string();
    hid.view.AnswerQuestionsWith(true);  // its checksum is not the point here
    hid.view.QueueFileAnswer(path);
    hid.dialog.OnSelectUpsFirmware();
    EXPECT_EQ(hid.view.Enabled(IDC_UPS_UPDATE), false);
    const Lines log = hid.view.Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Write to tmp.bin file OK"), 0);
}

// A damaged record stops the preparation unless the question is answered Yes;
// then the file is read as it always was.
TEST(FileSelectionTest, ABadRecordIsAskedAboutAndRefusedUnlessAccepted) {
    TempDir files;
    std::string content = ReadFileBytes(FIXTURE);
    // The original count 0x13 is 19: 2 address bytes, 16 data bytes and 1 checksum byte; 0x14
    // claims 20. If the fixture lacked this record, find would return npos and replace would
    // throw.
    content.replace(content.find("S113F9E0"), 4, "S114");  // the count says one byte more than the line has
    const std::string path = files.Write("damaged.UPS.S19", content).string();
    const std::string bad = "Bad S19 record, line 2: the line is shorter than its byte count of 0x14 says";
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        // A new dialog for each answer brings its own output folder and question list, so neither
        // round sees the tmp.bin or the question of the other.
        HidDialog hid("TR3000");
        hid.view.AnswerQuestionsWith(accept);
        hid.view.ClearLog();
        hid.view.QueueFileAnswer(path);
        hid.dialog.OnSelectUpsFirmware();
        ASSERT_EQ(hid.view.Questions().size(), 1U);
        // Searching backwards from position 0 can match only at the very start, so this checks the
        // question's first line and leaves the rest of its wording free.
        EXPECT_EQ(hid.view.Questions()[0].rfind(bad + "\n", 0), 0U) << hid.view.Questions()[0];
        const Lines log = hid.view.Log();
        // Guards the indexes below: entries 0 to 2 are the separator, the name line and the path,
        // 3 is the bad record and 4 the outcome of the S19 step.
        ASSERT_GE(log.size(), 5U);
        EXPECT_EQ(log[3], bad);
        EXPECT_EQ(log[4], accept ? "Build S19 block list OK" : "Build S19 block list error");
        EXPECT_EQ(hid.view.Enabled(IDC_UPS_UPDATE), accept);
        EXPECT_EQ(hid.dialog.LastPreparation().ready, accept);
        EXPECT_EQ(std::filesystem::exists(hid.harness.dir.Path() / "tmp.bin"), accept);
    }
}

}  // namespace

namespace {

struct ReasonCase {
    const char* name;
    std::string model;
    std::vector<std::string> lines;  // of the file
    std::string failure;             // the log line of the step that failed
    std::string reason;              // the detail right after it
};


class PreparationReasonTest : public ::testing::TestWithParam<ReasonCase> {};

// Each record starts 32 bytes after the one before, so eight from 0xF9C0 include one at 0xF9C0 + 3
// * 32 = 0xFA20. Every record ends with its own newline, which lets a caller append the end record
// directly and pass the whole as one element of lines.
std::string RowsOf32(int first, int count) {
    std::string lines;
    for (int row = 0; row < count; ++row) {
        lines += S1Line(first + 32 * row, Bytes(row, 32)) + "\n";
    }
    return lines;
}

// A file the preparation refuses is refused with the line of the step that
// failed, as ever, and then what the reader found wrong with the file.
TEST_P(PreparationReasonTest, TheReasonFollowsTheLineOfTheFailedStep) {
    const ReasonCase& c = GetParam();
    HidDialog hid(c.model);
    TempDir files;
    // With no lines the content stays empty and a file of zero bytes is written, which is what the
    // Empty case needs.
    std::string content;
    for (const std::string& line : c.lines) {
        content += line + "\n";
    }
    const std::string path = files.Write("firmware.UPS.S19", content).string();
    hid.view.QueueFileAnswer(path);
    hid.dialog.OnSelectUpsFirmware();
    EXPECT_EQ(hid.view.Enabled(IDC_UPS_UPDATE), false);
    // Reads the event log instead of the view's log because the reason is a Detail entry; the
    // exact view log expected for an empty file above shows no such line.
    const std::vector<Event> entries = hid.dialog.Events().Entries();
    const auto failed = std::find_if(entries.begin(), entries.end(), [&c](const Event& event) {
        return event.Type() == Event::Kind::Line && event.Text() == c.failure;
    });
    ASSERT_NE(failed, entries.end()) << c.failure;
    // The failure line could be the last entry, and the checks below dereference the one after it.
    // Since they look at the direct neighbour, an entry of another kind posted in between fails
    // the test.
    ASSERT_NE(std::next(failed), entries.end());
    EXPECT_EQ(std::next(failed)->Type(), Event::Kind::Detail);
    EXPECT_EQ(std::next(failed)->Text(), c.reason);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, PreparationReasonTest,
    ::testing::Values(
        ReasonCase{"RefusedLine", "TR3000", {S0_LINE, S1Row(0x8000), "S2080080000102030471", S9_LINE},
                   "Build S19 block list error",
                   "line 3: an S2 record, with a 24-bit address; this loader takes 16-bit addresses only: make the "
                   "file with 16-bit addresses (srec_cat -address-length=2)"},
        ReasonCase{"NoEndRecord", "TR3000", {S0_LINE, S1Row(0x8000), S1Row(0x8010)}, "Build S19 block list error",
                   "line 3: the file ends without an end record (S9), and a file's last record makes no row, so the "
                   "data of line 3 would not be sent; make the file with an end record (srec_cat "
                   "-execution-start-address=0; this loader does not use the address)"},
        ReasonCase{"Empty", "TR3000", {}, "Build Raw block list error", "the file is empty"},
        ReasonCase{"WideRecordsInRowsOf16", "TR3000", {S0_LINE, RowsOf32(0x8000, 8) + S9_LINE},
                   "Image row at 0x8080 is not 16 bytes long",
                   "line 2: a record of 32 data bytes; records must hold 16 bytes each, aligned: srec_cat -obs=16"},
        // 0xFA30 is inside the record at 0xFA20, so the UPS order finds no row there.
        ReasonCase{"WideRecordsHideTheMarkedRow", "TQ1000", {S0_LINE, RowsOf32(0xF9C0, 8) + S9_LINE},
                   "No image row at 0xFA30 for the UPS update order",
                   "line 2: a record of 32 data bytes; records must hold 16 bytes each, aligned: srec_cat -obs=16"}),
    named_cases::ByName());

}  // namespace
