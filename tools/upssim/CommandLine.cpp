#include "CommandLine.h"

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>

namespace {

constexpr int EXIT_USAGE = 2;
constexpr int MIN_REPORT_LENGTH = 2;
constexpr int MAX_REPORT_LENGTH = 1024;
constexpr int MAX_INDEX = 255;
constexpr int MAX_DELAY_MS = 600000;

constexpr const char* DESCRIPTION =
    "Simulated UPS or USB card behind a pseudo-terminal, for tests and for trying the tool\n"
    "without hardware.\n"
    "\n"
    "  upssim serial [options]\n"
    "      Opens a pseudo-terminal in raw mode, prints the path of its terminal side\n"
    "      (for example /dev/pts/7) as one line and serves it as an RS232 UPS: every\n"
    "      line up to a CR is a command, answered with one line ended by a CR.\n"
    "\n"
    "  upssim hid [--vid V] [--pid P] [--input-size N] [--output-size M] [--root DIR] [options]\n"
    "      Builds a fake hidraw root in DIR (a new temporary directory, removed at exit,\n"
    "      without --root) and prints the root as one line:\n"
    "        <root>/sys/class/hidraw/hidraw0/device/uevent             HID_ID=0003:0000VVVV:0000PPPP\n"
    "        <root>/sys/class/hidraw/hidraw0/device/report_descriptor  vendor page 0xFF00, one Input\n"
    "                                                                   of N-1 and one Output of M-1\n"
    "                                                                   bytes, no report IDs\n"
    "        <root>/dev/hidraw0                                         link to the pseudo-terminal\n"
    "      Point the tool at it with BREVANTOLEMORY_HIDRAW_ROOT=<root>. The tool writes\n"
    "      output reports of exactly M bytes (report ID 0, data, zero fill); a command is\n"
    "      the data of one or more reports up to the first CR. Answers go back as input\n"
    "      reports of exactly N-1 bytes each (no report-ID byte), data then zero fill.\n"
    "\n"
    "Answers (both modes; each line ends with a CR):\n"
    "  Q1    (230.0 230.0 230.0 021 50.0 2.27 25.0 00001001\n"
    "  Lf ?  (50.0              Bl ?  (100\n"
    "  V     (V 02.10           V2    (V2 01.05            V3    (V3 00.07\n"
    "  BTUN  (BTUN 0            Si ?  (Si 1000VA           BRR   (BRR 2025/01/15\n"
    "  UAS   (UAS 0             CF    #230.0 004 048.0 50.0\n"
    "  CF2   (CF2 220 230 240   FWV   (FWV 04.00.07\n"
    "  any other line: the --reply text (default NAK)\n"
    "\n"
    "Texts given to --reply and --trailing may use the escapes \\r \\n \\t \\\\ and \\xHH.\n"
    "Numbers take 0x for hexadecimal (and a leading 0 for octal).\n"
    "SIGTERM or SIGINT ends the simulator cleanly (exit 0); 1 means it could not start,\n"
    "2 a usage error.";

void AddAnswerOptions(CLI::App& mode, SimOptions& options) {
    mode.add_flag("--silent", options.silent, "Never answer");
    mode.add_option_function<int>(
            "--delay", [&options](int ms) { options.delay = std::chrono::milliseconds(ms); },
            "Wait MS milliseconds before each answer")
        ->type_name("MS")
        ->check(CLI::Range(0, MAX_DELAY_MS));
    mode.add_option("--reply", options.unknownReply, "Answer to every command not in the table (default NAK)")
        ->type_name("TEXT");
    mode.add_option("--trailing", options.trailing,
                    "Bytes sent after the CR of every answer, in the same write or input report")
        ->type_name("TEXT");
    mode.add_option("--record", options.recordFile,
                    "Append every byte received from the tool to FILE, raw, as it arrives "
                    "(HID: whole output reports, report-ID byte included)")
        ->type_name("FILE");
}

void AddHidOptions(CLI::App& hid, SimOptions& options) {
    hid.add_option("--vid", options.vendorId, "Vendor ID (default 0x1209)")
        ->type_name("V")
        ->check(CLI::Range(static_cast<std::uint32_t>(0), UINT32_MAX));
    hid.add_option("--pid", options.productId, "Product ID (default 75; the USB card is 128 or 129)")
        ->type_name("P")
        ->check(CLI::Range(static_cast<std::uint32_t>(0), UINT32_MAX));
    hid.add_option("--input-size", options.inputLength,
                   "Input report length N, report-ID byte included (default 9)")
        ->type_name("N")
        ->check(CLI::Range(MIN_REPORT_LENGTH, MAX_REPORT_LENGTH));
    hid.add_option("--output-size", options.outputLength,
                   "Output report length M, report-ID byte included (default 36)")
        ->type_name("M")
        ->check(CLI::Range(MIN_REPORT_LENGTH, MAX_REPORT_LENGTH));
    hid.add_option("--chunk", options.chunk,
                   "At most K answer bytes per input report, 1 <= K <= N-1 (default N-1)")
        ->type_name("K")
        ->check(CLI::PositiveNumber);
    hid.add_option("--index", options.index, "Number of the hidraw entry, hidraw<I> (default 0)")
        ->type_name("I")
        ->check(CLI::Range(0, MAX_INDEX));
    hid.add_option("--root", options.root, "Build the fake root in DIR and leave DIR at exit")
        ->type_name("DIR");
}

bool CheckChunk(SimOptions& options) {
    const int reportData = options.inputLength - 1;
    if (options.chunk == 0) {
        options.chunk = reportData;
    }
    if (options.chunk > reportData) {
        std::fprintf(stderr, "upssim: --chunk %d does not fit an input report of %d data bytes\n", options.chunk,
                     reportData);
        return false;
    }
    return true;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

std::string DecodeEscapes(const std::string& text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            bytes += text[i];
            continue;
        }
        const char kind = text[i + 1];
        if (kind == 'r' || kind == 'n' || kind == 't' || kind == '\\') {
            bytes += kind == 'r' ? '\r' : kind == 'n' ? '\n' : kind == 't' ? '\t' : '\\';
            ++i;
        } else if (kind == 'x' && i + 2 < text.size() && HexValue(text[i + 2]) >= 0) {
            int value = HexValue(text[i + 2]);
            std::size_t used = 2;
            if (i + 3 < text.size() && HexValue(text[i + 3]) >= 0) {
                value = value * 16 + HexValue(text[i + 3]);
                used = 3;
            }
            bytes += static_cast<char>(value);
            i += used;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

ParsedCommandLine ParseCommandLine(int argc, char** argv) {
    CLI::App app{DESCRIPTION, "upssim"};
    app.require_subcommand(1, 1);
    SimOptions options;
    CLI::App* serial = app.add_subcommand("serial", "Play a UPS on an RS232 line");
    CLI::App* hid = app.add_subcommand("hid", "Play a UPS or the USB card as a HID device");
    AddAnswerOptions(*serial, options);
    AddAnswerOptions(*hid, options);
    AddHidOptions(*hid, options);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return {std::nullopt, code == 0 ? 0 : EXIT_USAGE};
    }

    options.mode = hid->parsed() ? SimMode::Hid : SimMode::Serial;
    options.unknownReply = DecodeEscapes(options.unknownReply);
    options.trailing = DecodeEscapes(options.trailing);
    if (options.mode == SimMode::Hid && !CheckChunk(options)) {
        return {std::nullopt, EXIT_USAGE};
    }
    return {options, 0};
}
