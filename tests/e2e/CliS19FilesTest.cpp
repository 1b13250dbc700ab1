// S19 files as srec_cat makes them with its common options: each is prepared
// as the same data without its count record, or refused with the option to
// change; and inspect tells of each what prepare writes and a transfer sends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "CliWorkshop.h"
#include "NamedCases.h"
#include "base/Crc32.h"

namespace {

using named_cases::PrintTo;

using namespace cli_test;
using Json = nlohmann::ordered_json;

// Looks through PATH in order and returns the first entry that holds a file named srec_cat, or an
// empty string when none does or PATH is unset. It checks that the file exists, not that it can be
// run.
std::string SrecCat() {
    const char* path = std::getenv("PATH");
    std::string rest = path != nullptr ? path : "";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::filesystem::path program = std::filesystem::path(rest.substr(0, colon)) / "srec_cat";
        // An empty entry is passed over: "/a::/b" is tried as "/a" and "/b" only. On the last
        // entry colon is npos, so substr takes all that is left.
        if (!rest.substr(0, colon).empty() && std::filesystem::exists(program)) {
            return program.string();
        }
        rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
    }
    return {};
}

// The preparations the tool makes: panel, --for, --model, and what the
// inspect summary calls the update.
struct Kind {
    const char* name;
    const char* panel;
    const char* link;
    const char* model;
    const char* update;
    // Bytes of one row in tmp.bin, four more than the data it carries: 20 for rows of 16, 36 for
    // rows of 32, 132 for rows of 128.
    std::size_t recordSize;
};

const Kind UPS_TR{"ups-hid-TR", "ups", "hid", "TR3000", "ups-hid", 20};
const Kind UPS_TQ{"ups-hid-TQ", "ups", "hid", "TQ1000", "ups-hid", 20};
const Kind CARD{"card", "usb", "hid", "TR3000", "card", 36};
const Kind UPS_SERIAL{"ups-serial", "ups", "serial", "TR3000", "ups-serial", 132};

// Four KiB at 0xF000: every UPS order finds its rows, the card and both
// protected ranges have something to leave out.
class SrecCatFiles : public ::testing::Test {
protected:
    // A skip here keeps the test body from running, so the tests may use srecCat and binary
    // without checking them.
    void SetUp() override {
        srecCat = SrecCat();
        if (srecCat.empty()) {
            GTEST_SKIP() << "srec_cat is not installed";
        }
        // The fixed seed gives the same bytes in every run, so a failure can be repeated.
        std::mt19937 random(20);
        std::string data(4096, '\0');
        for (char& byte : data) {
            byte = static_cast<char>(random() & 0xFF);
        }
        binary = files.Write("fw.bin", data).string();
    }

    // The S19 file srec_cat makes of the binary with these options.
    std::string Make(const std::string& name, std::vector<std::string> options, bool crlf = false) {
        const std::string out = (files.Path() / name).string();
        // 4096 bytes from 0xF000 end at 0xFFFF, the last address 16 bits can hold; a larger binary
        // or a higher offset would no longer fit the two-byte addresses that the prepared cases
        // need.
        std::vector<std::string> args = {binary, "-binary", "-offset", "0xF000", "-o", out, "-motorola"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(crlf ? "-line-termination=crlf" : "-line-termination=nl");
        const RunResult made = RunProgram(srecCat, args, {});
        // A failed run is recorded but the path is returned all the same, since an ASSERT cannot
        // leave a function that returns a value.
        EXPECT_EQ(made.exitCode, 0) << made.err;
        return out;
    }

    // The results land in the shop's own folder as tmp.bin and tmp.txt, so runs that are to be
    // compared need a shop each.
    RunResult Prepare(const CliWorkshop& shop, const std::string& file, const Kind& kind) const {
        return shop.Run({"prepare", kind.panel, file, "--for", kind.link, "--model", kind.model});
    }

    TempDir files;
    std::string srecCat;
    std::string binary;
};

struct OptionCase {
    const char* name;
    std::vector<std::string> options;
    Kind kind;
    std::string refusal;  // what the reason names; empty: prepared
};


// The fixture already is a testing::Test, so only the parameter interface is added; that leaves
// SrecCatFiles usable for the plain TEST_F suites below.
class SrecCatOptionTest : public SrecCatFiles, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(SrecCatOptionTest, PreparedAsWithoutTheCountRecordOrRefusedNamingTheOption) {
    const OptionCase& c = GetParam();
    std::vector<std::string> withoutCount = c.options;
    // The reference differs from the file under test only by the missing count record. It has to
    // be accepted or refused just as the case expects, which shows that a refusal does not come
    // from the count record.
    withoutCount.push_back("-disable=data-count");
    const std::string reference = Make("reference.s19", withoutCount);
    CliWorkshop referenceShop;
    const bool prepared = c.refusal.empty();
    ASSERT_EQ(Prepare(referenceShop, reference, c.kind).exitCode, prepared ? 0 : 1);
    // The reference has LF endings, so the CR LF pass also proves that line endings leave no trace
    // in the prepared files.
    for (const bool crlf : {false, true}) {
        SCOPED_TRACE(crlf ? "CR LF" : "LF");
        const std::string file = Make(crlf ? "crlf.s19" : "lf.s19", c.options, crlf);
        CliWorkshop shop;
        const RunResult result = Prepare(shop, file, c.kind);
        if (prepared) {
            EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
            EXPECT_EQ(shop.File("tmp.bin"), referenceShop.File("tmp.bin"));
            EXPECT_EQ(shop.File("tmp.txt"), referenceShop.File("tmp.txt"));
            // Two empty results would compare equal above, so the content is required as well.
            EXPECT_FALSE(shop.File("tmp.bin").empty());
        } else {
            EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
            EXPECT_TRUE(Contains(result.err, "brevantolemory-cli: line ")) << result.err;
            EXPECT_TRUE(Contains(result.err, c.refusal)) << result.err;
            // A refusal must come before any image is written.
            EXPECT_FALSE(std::filesystem::exists(shop.dir.Path() / "tmp.bin"));
        }
    }
}

const std::string EXECUTION_START = "-execution-start-address=0xF000";

INSTANTIATE_TEST_SUITE_P(
    Options, SrecCatOptionTest,
    ::testing::Values(
        // Without a start address srec_cat writes no end record.
        OptionCase{"Default", {}, UPS_TR, "srec_cat -execution-start-address"},
        OptionCase{"NoDataCount", {"-disable=data-count"}, UPS_TR, "srec_cat -execution-start-address"},
        OptionCase{"Obs16", {"-obs=16"}, UPS_TR, "srec_cat -execution-start-address"},
        OptionCase{"AddressLength2", {"-address-length=2"}, UPS_TR, "srec_cat -execution-start-address"},
        // Records of 32 bytes: rows of 32 take them, rows of 16 and 128 do not.
        OptionCase{"ExecutionStart", {EXECUTION_START}, UPS_TR, "srec_cat -obs=16"},
        OptionCase{"ExecutionStartSerial", {EXECUTION_START}, UPS_SERIAL, "srec_cat -obs=16"},
        OptionCase{"ExecutionStartCard", {EXECUTION_START}, CARD, ""},
        OptionCase{"Obs16ExecutionStart", {"-obs=16", EXECUTION_START}, UPS_TR, ""},
        OptionCase{"Obs16ExecutionStartTq", {"-obs=16", EXECUTION_START}, UPS_TQ, ""},
        OptionCase{"Obs16ExecutionStartSerial", {"-obs=16", EXECUTION_START}, UPS_SERIAL, ""},
        OptionCase{"AsTheIssueMakesIt", {"-obs=16", "-address-length=2", EXECUTION_START}, UPS_TR, ""},
        OptionCase{"AddressLength3", {"-obs=16", "-address-length=3", EXECUTION_START}, UPS_TR,
                   "line 2: an S2 record, with a 24-bit address; this loader takes 16-bit addresses only: make the "
                   "file with 16-bit addresses (srec_cat -address-length=2)"},
        OptionCase{"AddressLength4", {"-obs=16", "-address-length=4", EXECUTION_START}, UPS_TR,
                   "line 2: an S3 record, with a 32-bit address; this loader takes 16-bit addresses only: make the "
                   "file with 16-bit addresses (srec_cat -address-length=2)"}),
    named_cases::ByName());

// Every key of the summary, so that a script finds each figure in every run.
void ExpectComplete(const Json& summary) {
    for (const char* key : {"file", "usable", "fault", "lines"}) {
        EXPECT_TRUE(summary.contains(key)) << key;
    }
    // A file with a fault as a whole owes only the four keys above, as there is nothing to count
    // or prepare.
    if (!summary["fault"].is_null()) {
        return;
    }
    for (const char* key : {"bad_records", "header", "records", "ranges", "data_bytes", "fixed_row", "updates"}) {
        EXPECT_TRUE(summary.contains(key)) << key;
    }
    // One count for each record type from S0 to S9, including those the file does not use.
    EXPECT_EQ(summary["records"].size(), 10U);
    for (const Json& update : summary["updates"]) {
        for (const char* key : {"update", "model", "fault"}) {
            EXPECT_TRUE(update.contains(key)) << key;
        }
        // An update that cannot be prepared gives its reason and no figures for rows, image or
        // transfers.
        if (!update["fault"].is_null()) {
            continue;
        }
        for (const char* key : {"row_size", "rows", "image_bytes", "image_crc32", "transfers"}) {
            EXPECT_TRUE(update.contains(key)) << key;
        }
        for (const Json& transfer : update["transfers"]) {
            for (const char* key : {"protect_section", "rows_sent", "rows_skipped", "rows_not_reached",
                                    "stop_address", "left_out", "frames", "frame_bytes", "crc32", "expected_s",
                                    "bound_s"}) {
                EXPECT_TRUE(transfer.contains(key)) << key;
            }
        }
    }
}

// The summary of an inspect --json run, which must be valid JSON Lines with
// the summary first and the result last.
Json Summary(const RunResult& run) {
    const std::vector<Json> lines = JsonLines(run.out);
    EXPECT_GE(lines.size(), 2U);
    // EXPECT lets the function go on, so this check is what keeps front() from being called on an
    // empty list; the empty object stands for a summary that was not there.
    if (lines.size() < 2 || !lines.front().contains("summary")) {
        ADD_FAILURE() << run.out;
        return Json::object();
    }
    EXPECT_EQ(lines.back()["event"], "result");
    // The last line must repeat the exit code the process really ended with.
    EXPECT_EQ(lines.back()["exit"], run.exitCode);
    ExpectComplete(lines.front()["summary"]);
    return lines.front()["summary"];
}

using InspectCorpusTest = SrecCatFiles;

// For every file and every update: what inspect says would be written is
// tmp.bin as prepare writes it, by CRC and by rows, and what it says would be
// sent with the protected section is every row of it; what prepare refuses,
// inspect refuses with the same reason.
TEST_F(InspectCorpusTest, AgreesWithPrepare) {
    // Two fixtures and four made files, each tried with four kinds, give 24 pairs. The made ones
    // are a good file, one with 32-byte records and CR LF, one without its end record and one with
    // 24-bit addresses.
    std::vector<std::string> corpus = {FIXTURE, CARD_FIXTURE, Make("good.s19", {"-obs=16", EXECUTION_START}),
                                       Make("wide.s19", {EXECUTION_START}, true), Make("cut.s19", {"-obs=16"}),
                                       Make("wide-address.s19", {"-obs=16", "-address-length=3", EXECUTION_START})};
    for (const std::string& file : corpus) {
        for (const Kind& kind : {UPS_TR, UPS_TQ, CARD, UPS_SERIAL}) {
            SCOPED_TRACE(file + ", " + kind.name);
            CliWorkshop shop;
            const RunResult prepared = Prepare(shop, file, kind);
            const RunResult inspected = shop.Run({"--json", "inspect", file, "--for", kind.link, "--model", kind.model});
            const Json summary = Summary(inspected);
            // A fault of the file itself stops both commands with exit code 1, and the summary's
            // text must be the complete message prepare prints, from the program's name to the end
            // of the line.
            if (!summary["fault"].is_null()) {
                EXPECT_EQ(prepared.exitCode, 1);
                EXPECT_EQ(inspected.exitCode, 1);
                EXPECT_TRUE(Contains(prepared.err, "brevantolemory-cli: " + summary["fault"].get<std::string>() + "\n"))
                    << prepared.err;
                continue;
            }
            Json update;
            // Picks the entry by its update name; TR and TQ share "ups-hid" and are told apart by
            // the --model given to inspect. Without a match, update stays null and the assertion
            // below ends the test.
            for (const Json& candidate : summary["updates"]) {
                update = candidate["update"] == kind.update ? candidate : update;
            }
            ASSERT_TRUE(update.is_object());
            if (prepared.exitCode != 0) {
                EXPECT_EQ(prepared.exitCode, 1);
                ASSERT_FALSE(update["fault"].is_null());
                // The line of the failed step, with the reason that follows it.
                const std::string fault = update["fault"];
                // Only the part before " (" is looked for, so "step failed (reason)" is sought as
                // "step failed" at the end of a line. With no parenthesis find gives npos and the
                // whole text is used.
                EXPECT_TRUE(Contains(prepared.out, fault.substr(0, fault.find(" (")) + "\n")) << fault;
                continue;
            }
            ASSERT_TRUE(update["fault"].is_null()) << update["fault"];
            const std::string bin = shop.File("tmp.bin");
            EXPECT_EQ(update["image_crc32"], Crc32::Text(Crc32::Of(bin)));
            EXPECT_EQ(update["image_bytes"], bin.size());
            // For the fixture and a TR model this is 200 / 20 = 10 rows.
            EXPECT_EQ(update["rows"], bin.size() / kind.recordSize);
            // Over HID the bytes sent are not those of tmp.bin: the fixture's 10 rows make 20
            // frames of 16 bytes, 320 in all from an image of 200. The serial update is compared
            // with the image as it stands.
            const std::string all = kind.recordSize == 20 ? HidFrames(bin, 20, 2) : bin;
            // The card, the one kind with records of 36 bytes, is left out of the
            // protected-section checks. For the others, entry 1 of the transfers is the one with
            // the protected section, and it must leave no row out.
            if (kind.recordSize != 36) {
                EXPECT_EQ(update["transfers"][1]["protect_section"], true);
                EXPECT_EQ(update["transfers"][1]["crc32"], Crc32::Text(Crc32::Of(all)));
                EXPECT_EQ(update["transfers"][1]["rows_sent"], update["rows"]);
            }
        }
    }
}

using CliInspectWireTest = SrecCatFiles;

// What a device is sent is what inspect says: the frames the simulator took.
TEST_F(CliInspectWireTest, TheCrcIsThatOfTheFramesTheDeviceTakes) {
    const std::string file = Make("good.s19", {"-obs=16", EXECUTION_START});
    TempDir logs;
    const std::string frameLog = (logs.Path() / "frames").string();
    UpssimProcess sim({"hid", "--frame-log", frameLog});
    CliWorkshop shop;
    shop.Hid(sim.FirstLine(), "TR3000");
    const RunResult inspected = shop.Run({"--json", "inspect", file, "--for", "hid", "--model", "TR3000"});
    ASSERT_EQ(inspected.exitCode, 0) << inspected.out;
    // Entry 0 is the transfer without the protected section, which matches the update below, run
    // without --protect-section.
    const Json transfer = Summary(inspected)["updates"][0]["transfers"][0];
    ASSERT_EQ(transfer["protect_section"], false);
    // Makes sure that rows really are left out here; otherwise the comparison would not show that
    // inspect and the transfer skip the same ones.
    ASSERT_GT(transfer["rows_skipped"], 0);  // the rows of the protected range are not sent
    const RunResult updated = shop.Run({"update", "ups", file});
    EXPECT_EQ(updated.exitCode, 0) << updated.out << updated.err;
    sim.Stop();  // the simulator has recorded every frame it was sent
    std::string frames = ReadFileBytes(frameLog);
    // Guards the subtraction below, which would wrap around on a log shorter than the end frame.
    ASSERT_GE(frames.size(), UPS_END_FRAME.size());
    EXPECT_EQ(frames.substr(frames.size() - UPS_END_FRAME.size()), UPS_END_FRAME);
    // The end frame is sent after the data and is not part of inspect's figures, so it is cut off
    // before the CRC and the length are compared.
    frames.resize(frames.size() - UPS_END_FRAME.size());
    EXPECT_EQ(transfer["crc32"], Crc32::Text(Crc32::Of(frames)));
    EXPECT_EQ(transfer["frame_bytes"], frames.size());
}

// Uses the stored fixture and no made file, so it runs without srec_cat too.
TEST(CliInspectTest, TellsPeopleWhatTheFileHoldsAndTouchesNothing) {
    CliWorkshop shop;
    TempDir emptyRoot;
    // The root is an empty folder, so no unit can be found there and inspect has to manage with
    // the file alone.
    shop.options.environment = {{"BREVANTOLEMORY_HIDRAW_ROOT", emptyRoot.Path().string()}};
    const RunResult result = shop.Run({"inspect", FIXTURE});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The figures hang together: 1 + 10 + 1 records make 12 lines, 10 rows of 16 make 160 bytes,
    // and 0xF9E0 + 160 is 0xFA80, one past the last address. A change to the fixture changes all
    // of them and both CRCs.
    for (const std::string line :
         {"header: \"HDR\"", "lines: 12; records: S0 1, S1 10, S9 1", "data: 160 bytes at 0xF9E0-0xFA7F",
          "UPS over HID, TR models: 10 rows of 16 (tmp.bin 200 bytes, CRC-32 0xDF8677A6)",
          "  without the protected section: sends no row, so the update does not start; leaves out 0xFA00-0xFA7F",
          "  with the protected section: sends 10 rows in 20 frames (320 bytes, CRC-32 0x3A2A0201)"}) {
        // The leading newline ties the text to the start of a line, so none of these may be the
        // first line of the output; what follows on the same line is not checked.
        EXPECT_TRUE(Contains(result.out, "\n" + line)) << line << "\n" << result.out;
    }
    EXPECT_EQ(result.err, "");
    // An iterator over an empty folder equals the end iterator, so this holds only if inspect
    // wrote no file at all.
    EXPECT_EQ(std::filesystem::directory_iterator(shop.dir.Path()), std::filesystem::directory_iterator());

    // Exit code 2 is for a wrong command line, here a missing file name and a link that --for does
    // not take; a proper request that no update can meet, as with the unknown model below, ends
    // with 1.
    EXPECT_EQ(shop.Run({"inspect"}).exitCode, 2);
    EXPECT_EQ(shop.Run({"inspect", FIXTURE, "--for", "usb"}).exitCode, 2);
    const RunResult noFamily = shop.Run({"inspect", FIXTURE, "--model", "XY500"});
    EXPECT_EQ(noFamily.exitCode, 1);
    EXPECT_TRUE(Contains(noFamily.out, "USB card: cannot be prepared: Don't Support This Type UPS!\n"));
    EXPECT_TRUE(Contains(noFamily.err, "brevantolemory-cli: none of these updates can be prepared from the file\n"));
}

}  // namespace
