/*
 * Turns the simulator's argument list into one SimOptions, or into an exit code when the run has
 * to end at once. The serial and hid subcommands write into the same options object: helpers
 * register the options on each, and CLI11 checks single values and stores them while it parses.
 * What depends on several options together is checked afterwards in ParseCommandLine, which then
 * sets the mode, decodes the escapes in the text options and, for hid, settles the chunk size. The
 * fields are therefore ready for use only once ParseCommandLine has returned them.
 */
#include "CommandLine.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "HexDigit.h"
#include "base/BuildVersion.h"
#include "base/NumberText.h"

namespace {

// In this code the start-failed value is returned in one case: --help or --version whose text
// could not be written to standard output.
constexpr int EXIT_START_FAILED = 1;
constexpr int EXIT_USAGE = 2;
// The least length of an output report that exists: the report-ID byte and one data byte. Zero is
// allowed beside it and means no output report, so the option's own range starts at 0 and
// CheckOutputLength rejects the 1 in between.
constexpr int MIN_REPORT_LENGTH = 2;
// Upper limit for input and output reports alike, with the report-ID byte counted in.
constexpr int MAX_REPORT_LENGTH = 1024;
constexpr int MAX_INDEX = 255;
// Ten minutes; the limit for both --delay and --restart-time.
constexpr int MAX_DELAY_MS = 600000;
constexpr int MAX_READY_ON = 10;

// Printed by --help ahead of the option lists. The text is written by hand, so the defaults and
// answers it quotes do not follow the code: whoever changes one of them has to change it here too.
// Backslashes are doubled so that the reader sees the escapes as they are typed.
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
    "                                                                   bytes (none when M is 0), no\n"
    "                                                                   report IDs\n"
    "        <root>/dev/hidraw0                                         link to the pseudo-terminal\n"
    "      The entries under sys/class/hidraw link into sys/devices/, below the folder of the\n"
    "      USB device at its port path (--port-path), as the kernel lays them out.\n"
    "      Point the tool at it with BREVANTOLEMORY_HIDRAW_ROOT=<root>. The tool writes\n"
    "      output reports of exactly M bytes (report ID 0, data, zero fill); a command is\n"
    "      the data of one or more reports up to the first CR. Answers go back as input\n"
    "      reports of exactly N-1 bytes each (no report-ID byte), data then zero fill.\n"
    "\n"
    "  upssim serial|hid --gadget [UDC] [options]\n"
    "      Serves the same device on the device side of a USB gadget instead (as root,\n"
    "      with configfs mounted and libcomposite, usb_f_hid and usb_f_acm loaded): a\n"
    "      gadget with the --vid, --pid and --serial-number given, one configuration\n"
    "      with a HID function (the report descriptor above, no report IDs) and a CDC\n"
    "      ACM serial function, bound to the USB device controller UDC (default: the\n"
    "      first free one in /sys/class/udc). hid serves /dev/hidgN, serial /dev/ttyGSN.\n"
    "      With dummy_hcd's controller dummy_udc.N the host side is on this machine:\n"
    "      upssim waits for it to enumerate the device and prints the node the tool\n"
    "      opens (/dev/hidrawM or /dev/ttyACMM, below dummy_hcd.N); with another\n"
    "      controller it prints the controller's name. Unplugging (--vanish-at,\n"
    "      --vanish-at-command) unbinds the gadget, a restart with --reenumerate\n"
    "      unbinds it and binds it again, and the gadget goes at exit. The line's\n"
    "      speed never reaches a USB serial function, so the answer to \"ICP\" comes a\n"
    "      second after the command, once the tool has reopened its port.\n"
    "\n"
    "Answers (both modes; each line ends with a CR):\n"
    "  Q1    (230.0 230.0 230.0 021 50.0 2.27 25.0 00001001\n"
    "  Lf ?  (50.0              Bl ?  (100\n"
    "  V     (V 02.10           V2    (V2 01.05            V3    (V3 00.07\n"
    "  BTUN  (BTUN 0            Si ?  (Si 1000VA           BRR   (BRR 2025/01/15\n"
    "  UAS   (UAS 0             CF    #230.0 004 048.0 50.0\n"
    "  CF2   (CF2 220 230 240   FWV   (FWV 04.00.07\n"
    "  F     #230.0 004 048.0 50.0\n"
    "  I     #Brevantolemory  TR3000     04.00.07\n"
    "  No answer, as the UPS acts: T (test for 10 s), TL (test until the battery is\n"
    "  low), T<n> (test for n minutes), CT (cancel the test), Q (beeper on or off),\n"
    "  S<n> (turn the output off in n minutes, until C), S<n>R<m> (and on again m\n"
    "  minutes after), C (cancel the shutdown, or turn the output on again). Q1 tells\n"
    "  their effect in its status bits (b2 test, b1 shutdown, b0 beeper); while the\n"
    "  output is off Q1 reads output 0.0 V and load 0.\n"
    "  --state tells where the power comes from, in Q1:\n"
    "    mains       (230.0 230.0 230.0 ... 00001001   (the default)\n"
    "    on-battery  (000.0 000.0 230.0 ... 10001001   the mains failed: b7\n"
    "    bypass      (230.0 230.0 230.0 ... 00101001   b5, the output is the input\n"
    "    boost       (200.0 200.0 230.0 ... 00101001   b5, a low mains raised\n"
    "    trim        (255.0 255.0 230.0 ... 00101001   b5, a high mains lowered\n"
    "    failed      (230.0 230.0 230.0 ... 00011001   b4, the UPS failed\n"
    "  any other line: the --reply text (default NAK); every line with --reply-to-all\n"
    "\n"
    "Battery test: T tests for 10 s, T<n> for n minutes, TL until the battery is low\n"
    "  (1.75 V per cell); CT ends a test; none of them is answered (--refuse-test: NAK,\n"
    "  and no test starts). Through a test Q1 sets bit b2 and reports the voltage of one\n"
    "  cell, t seconds into the test: 2.10 - 0.002 t, or with --weak-battery\n"
    "  1.90 - 0.05 t; 2.27 when no test runs.\n"
    "  --stream: the answer without its CR, over and over, as fast as the line takes it,\n"
    "  until the next command\n"
    "\n"
    "Firmware transfers:\n"
    "  HID: \"DFU\" (UPS) and \"UDFU\" (card) are the readiness checks. The answer is the\n"
    "      --ready-reply text as it stands (default FLH, no CR added) in an input report\n"
    "      of its own; with --ready-on N it comes as the Nth report, after N-1 answers to\n"
    "      an unknown command. An answer holding FLH starts a transfer: every output\n"
    "      report beginning with 0x10 or 0x07 is then a 16-byte frame. Data frames\n"
    "      (0x10 hi lo 0x08, 8 bytes) are acknowledged with one report holding a CR; the\n"
    "      end frame (0x10 or 0x07, 00 00 03 'EOF') gets no answer and ends the transfer.\n"
    "      --double-ack K: frame K gets two such reports, as a device out of step sends.\n"
    "  RS232: \"ICP\" is the readiness check. Its answer (--ready-reply, default the three\n"
    "      bytes FLH) goes out once the tool has set the line to 9600 baud after the\n"
    "      command; then 132-byte data frames (0x84 hi lo 0x80, 128 bytes) are answered\n"
    "      with their 128 data bytes, and the 7-byte end frame (07 00 00 03 'EOF') ends\n"
    "      the transfer. So does a line set to any other speed.\n"
    "  In both, a command ends a transfer; frames count from 1 within a transfer.\n"
    "  The line starts at 2400 baud, the rate the tool opens the port at.\n"
    "  --stall-after K: frame K is answered, then the line stops taking bytes for good.\n"
    "  --stalled: the line takes no byte at all (over a gadget: its node is never read;\n"
    "  a serial function's is never even opened). --reads-nothing: the tool's bytes go\n"
    "  into the line, and the device never reads them.\n"
    "  RS232: --double-echo K sends frame K's echo twice; --loopback returns every byte\n"
    "  the tool sends, as a cable with TX tied to RX.\n"
    "  RS232: --line-pace gives every byte the time it takes on a line at the rate the\n"
    "  tool set (10 bits a byte: 4.2 ms at 2400 baud, 1.04 ms at 9600), both ways: the\n"
    "  tool's bytes are taken from the line no faster, and answers go out no faster.\n"
    "  --frame-log gets every frame received, raw: 16 bytes each over HID, 132 bytes\n"
    "  (data) or 7 bytes (end) over RS232. --speed-log gets one line per event, the\n"
    "  line's speed in baud first: \"2400 command ICP\", \"9600 line\" (the tool set a new\n"
    "  speed), \"9600 frame 1\", \"9600 end\"; a command's bytes outside ASCII show as '.'.\n"
    "\n"
    "Texts given to --reply, --trailing, --ready-reply and --version-after may use the escapes\n"
    "\\r \\n \\t \\\\ and \\xHH "
    "(\\x00 a NUL byte, which goes out as it is over both lines).\n"
    "Numbers are whole and decimal; --vid and --pid take 0x and hexadecimal digits too.\n"
    "\n"
    "  upssim --replay FILE [--full-speed] [hid --root DIR ...]\n"
    "      Plays the device's side of a session that brevantolemory-cli --record FILE\n"
    "      wrote, over the recording's link (a fake hidraw root with the recorded report\n"
    "      lengths, or a serial pseudo-terminal), announced as above. It expects the\n"
    "      tool's bytes as recorded and answers each transfer with the bytes the device\n"
    "      sent after it, at the recorded pace or, with --full-speed, at once. The first\n"
    "      byte that differs is named on standard error, with its line in FILE, and\n"
    "      nothing more is answered; the exit code is then 3, as it is when the stop\n"
    "      comes before the tool sent all the recording holds.\n"
    "SIGTERM or SIGINT ends the simulator cleanly (exit 0); 1 means it could not start,\n"
    "2 a usage error.";

// A number as the options take it, handed on in decimal: decimal digits,
// and with `hexToo` 0x and hexadecimal digits as well. CLI11 alone reads
// "010" as 8, takes " 5" and "0x10" everywhere and "2.5" where a range of
// doubles checks the text.
CLI::Validator NumberForm(bool hexToo = false) {
    // Used with transform(), so it may rewrite the text. CLI11 runs it ahead of the Range or
    // PositiveNumber check and ahead of the conversion to the field's type, so both see plain
    // decimal. The empty description keeps the validator out of the option's help line.
    return CLI::Validator(
        [hexToo](std::string& text) {
            // Holds nothing when the text is not a number in the allowed form; hexToo decides
            // whether the 0x form counts as one.
            const std::optional<long long> value = WholeNumber(text, hexToo);
            if (!value) {
                return "'" + text + "' is no whole number in decimal digits" +
                       std::string(hexToo ? " or 0x and hexadecimal digits" : "");
            }
            // Writing the value back removes whatever CLI11 would read differently: with hexToo,
            // "0x1209" becomes "4617", and a leading zero is gone, so nothing is taken as octal.
            text = std::to_string(*value);
            // An empty string tells CLI11 that the text is accepted; any other string is the error
            // message. It is spelled as std::string because both returns of the lambda must have
            // the same type.
            return std::string();
        },
        "");
}

// The one list of --state names: the check takes its allowed names from here and the callback
// looks the value up here, so a new state needs an entry in this map. The option's help text names
// the states separately.
const std::map<std::string, PowerState> POWER_STATES{
    {"mains", PowerState::Mains}, {"on-battery", PowerState::OnBattery}, {"bypass", PowerState::Bypass},
    {"boost", PowerState::Boost}, {"trim", PowerState::Trim},           {"failed", PowerState::Failed}};

// The names come out in the map's order, which is alphabetical and not the order written above:
// boost, bypass, failed, mains, on-battery, trim.
std::vector<std::string> PowerStateNames() {
    std::vector<std::string> names;
    for (const auto& [name, state] : POWER_STATES) {
        names.push_back(name);
    }
    return names;
}

// Registers the options about answers on one subcommand, and is called once for each. The options
// bind to fields of `options` or capture it by reference, so it has to outlive the parse. An
// option that is not given leaves its field alone, and the field keeps the default it has in
// SimOptions.
void AddAnswerOptions(CLI::App& mode, SimOptions& options) {
    mode.add_flag("--silent", options.silent, "Never answer");
    // The callback runs after the IsMember check has passed, so at() finds the name and does not
    // throw. An unknown name ends as an ordinary usage error instead of an exception from the map.
    mode.add_option_function<std::string>(
            "--state", [&options](const std::string& name) { options.power = POWER_STATES.at(name); },
            "Where the UPS's power comes from, as Q1 tells it: mains (default), on-battery (no input, "
            "b7), bypass (b5, output = input), boost (b5, input 200 V), trim (b5, input 255 V), "
            "failed (b4)")
        ->type_name("STATE")
        ->check(CLI::IsMember(PowerStateNames()).description(""));
    mode.add_flag("--live", options.live,
                  "Q1's values move as a unit's do: mains noise, a step in the load every 20 s, "
                  "the battery falling while a test runs");
    // Parsed as an int first, because the range is given in plain milliseconds; the callback then
    // makes the duration. --restart-time works the same way.
    mode.add_option_function<int>(
            "--delay", [&options](int ms) { options.delay = std::chrono::milliseconds(ms); },
            "Wait MS milliseconds before each answer")
        ->transform(NumberForm())
        ->type_name("MS")
        ->check(CLI::Range(0, MAX_DELAY_MS));
    mode.add_option("--reply", options.unknownReply, "Answer to every command not in the table (default NAK)")
        ->type_name("TEXT");
    mode.add_flag("--reply-to-all", options.replyToAll, "Answer every command with the --reply text, the table's too");
    mode.add_flag("--stream", options.stream,
                  "Answer a command with its answer over and over without the CR, an endless stream "
                  "that the next command replaces (readiness checks and frames are answered as ever)");
    // Counts commands over the whole run, while the frame options count data frames from 1 within
    // a transfer. PositiveNumber refuses 0, since there is no command before the first.
    mode.add_option("--vanish-at-command", options.vanishAtCommand,
                    "Vanish when the Kth command of the run arrives, as --vanish-at does")
        ->transform(NumberForm())
        ->type_name("K")
        ->check(CLI::PositiveNumber);
    // Stored as typed; ParseCommandLine decodes the escapes after the parse. The same goes for
    // --reply, --ready-reply and --version-after, and a new text option that is to take escapes
    // has to be added there.
    mode.add_option("--trailing", options.trailing,
                    "Bytes sent after the CR of every answer, in the same write or input report")
        ->type_name("TEXT");
    mode.add_option("--record", options.recordFile,
                    "Append every byte received from the tool to FILE, raw, as it arrives "
                    "(HID: whole output reports, report-ID byte included)")
        ->type_name("FILE");
    mode.add_flag("--weak-battery", options.weakBattery,
                  "A weak battery: during a battery test its voltage falls below 1.75 V per cell within 3 s");
    mode.add_flag("--refuse-test", options.refuseTest, "Answer the battery test commands T, T<n> and TL with NAK");
    mode.add_option("--sent-log", options.sentLog,
                    "Append every byte sent to the tool to FILE, raw, once it is written")
        ->type_name("FILE");
}

// Registers the transfer options that both links know. Those which make sense on one link alone
// are in AddHidTransferOptions and AddSerialTransferOptions, so CLI11 refuses, for example,
// --double-echo after hid as an unknown option.
void AddTransferOptions(CLI::App& mode, SimOptions& options) {
    mode.add_option("--ready-reply", options.readyReply, "Answer to the readiness check, sent as it stands (default FLH)")
        ->type_name("TEXT");
    mode.add_flag("--not-ready", options.notReady,
                  "Answer the readiness check as an unknown command, never starting a transfer");
    // Like the other options that take a frame number, this wants K of at least 1, because the
    // first data frame of a transfer is frame 1.
    mode.add_option("--silent-frame", options.silentFrame, "Leave data frame K without an answer")
        ->transform(NumberForm())
        ->type_name("K")
        ->check(CLI::PositiveNumber);
    mode.add_option("--vanish-at", options.vanishAtFrame,
                    "Vanish when data frame K arrives: the pseudo-terminal closes, so the tool "
                    "sees a hang-up (HID: the hidraw entries go first); the simulator waits for "
                    "SIGTERM")
        ->transform(NumberForm())
        ->type_name("K")
        ->check(CLI::PositiveNumber);
    mode.add_option("--stall-after", options.stallAfterFrame,
                    "Answer data frame K, then take nothing more from the tool, as after an XOFF: "
                    "its next write (the end frame after the last data frame) waits in vain")
        ->transform(NumberForm())
        ->type_name("K")
        ->check(CLI::PositiveNumber);
    mode.add_option("--frame-log", options.frameLog, "Append every frame received to FILE, raw")->type_name("FILE");
    mode.add_option("--version-after", options.versionAfter,
                    "After a transfer that reached its end frame, FWV answers (FWV TEXT and V answers (V TEXT")
        ->type_name("TEXT");
    // Given in milliseconds and limited like --delay. With hid's --reenumerate the same time also
    // decides how long the device stays off the bus.
    mode.add_option_function<int>(
            "--restart-time", [&options](int ms) { options.restartTime = std::chrono::milliseconds(ms); },
            "After a transfer that reached its end frame, answer no command for MS milliseconds")
        ->transform(NumberForm())
        ->type_name("MS")
        ->check(CLI::Range(0, MAX_DELAY_MS));
    mode.add_flag("--stalled", options.stalled,
                  "The line takes nothing from the tool from the start, as after an XOFF (over a gadget: "
                  "the device reads nothing)");
    mode.add_flag("--reads-nothing", options.readsNothing,
                  "The device never reads what the tool sends: the line takes it (a pseudo-terminal's buffer, "
                  "a USB driver's queue; a HID node four output reports, as the kernel's HID function holds) "
                  "and nothing is answered");
}

// The device side of a USB gadget instead of a pseudo-terminal.
CLI::Option* AddGadgetOption(CLI::App& mode, SimOptions& options) {
    // expected(0, 1) makes the UDC optional. When --gadget stands alone the callback still runs,
    // with the default string set here, so options.gadget holds a value as soon as the option is
    // given. ParseCommandLine tests just that to see whether a gadget was asked for.
    return mode
        .add_option_function<std::string>(
            "--gadget", [&options](const std::string& udc) { options.gadget = udc; },
            "Serve the device on a USB gadget bound to UDC (default: the first free controller)")
        ->type_name("UDC")
        ->expected(0, 1)
        ->default_str("");
}

void AddHidTransferOptions(CLI::App& hid, SimOptions& options) {
    // The text gives the range in figures, so it has to change together with MAX_READY_ON.
    hid.add_option("--ready-on", options.readyOn, "The readiness reply comes as answer N, 1 <= N <= 10 (default 1)")
        ->transform(NumberForm())
        ->type_name("N")
        ->check(CLI::Range(1, MAX_READY_ON));
    hid.add_option("--nak-frame", options.nakFrame, "Answer data frame K with NAK<CR> instead of a CR")
        ->transform(NumberForm())
        ->type_name("K")
        ->check(CLI::PositiveNumber);
    hid.add_option("--double-ack", options.doubleAckFrame,
                   "Acknowledge data frame K twice, both reports in one write, as a device out of step does")
        ->transform(NumberForm())
        ->type_name("K")
        ->check(CLI::PositiveNumber);
    hid.add_flag("--jb1", options.jb1,
                 "A card with a JB1 CPU: no answer to the frames of its first record (data frames 1 to 4)");
    hid.add_flag("--reenumerate", options.reenumerate,
                 "The restart after an update takes the device off the bus and brings it back as a new "
                 "one: its hidraw entries go, and come again after --restart-time");
}

void AddSerialTransferOptions(CLI::App& serial, SimOptions& options) {
    serial.add_option("--bad-echo", options.badEchoFrame, "Echo data frame K with its first byte inverted")
        ->transform(NumberForm())
        ->type_name("K")
        ->check(CLI::PositiveNumber);
    serial.add_option("--speed-log", options.speedLog, "Append the line's speed at every event to FILE")
        ->type_name("FILE");
    serial.add_option("--double-echo", options.doubleEchoFrame,
                      "Echo data frame K twice, in one write, as a device out of step would")
        ->transform(NumberForm())
        ->type_name("K")
        ->check(CLI::PositiveNumber);
    serial.add_flag("--loopback", options.loopback,
                    "Play a cable whose TX is tied to its RX: every byte the tool sends comes straight "
                    "back, and nothing else answers");
    // Cannot be combined with --gadget. That is checked in ParseCommandLine, whose message gives
    // the reason, and not with excludes() here.
    serial.add_flag("--line-pace", options.linePace,
                    "Bytes take the time the line's rate gives them (10 bits each at the baud rate the tool "
                    "set), both ways, instead of arriving at once");
}

// The device's USB identity: of the fake hidraw entry, or of the gadget.
// A serial line over a pseudo-terminal has none.
void AddUsbIdentityOptions(CLI::App& mode, SimOptions& options, CLI::Option* needed) {
    // With `needed` set, CLI11 reports a usage error when, for example, "serial --vid 1" comes
    // without --gadget. Without it the option is handed back unchanged, so the calls below read
    // the same in both cases.
    const auto needs = [needed](CLI::Option* option) { return needed == nullptr ? option : option->needs(needed); };
    // The whole 32-bit range is let through, since HID_ID in the fake uevent has eight hexadecimal
    // digits for each ID. The 16-bit limit of a real USB device is checked in ParseCommandLine,
    // and for a gadget only. The cast gives both ends of the range the same type, which the Range
    // template needs.
    needs(mode.add_option("--vid", options.vendorId, "Vendor ID (default 0x1209)")
              ->transform(NumberForm(true))
              ->type_name("V")
              ->check(CLI::Range(static_cast<std::uint32_t>(0), UINT32_MAX)));
    needs(mode.add_option("--pid", options.productId, "Product ID (default 75; the USB card is 128 or 129)")
              ->transform(NumberForm(true))
              ->type_name("P")
              ->check(CLI::Range(static_cast<std::uint32_t>(0), UINT32_MAX)));
    needs(mode.add_option("--serial-number", options.serialNumber,
                          "Serial number of the device (HID_UNIQ, the USB device's serial; default none)")
              ->type_name("TEXT"));
}

// `gadget` is hid's --gadget option. --index, --port-path and --root shape the fake hidraw root,
// which a gadget does not use, so each of them excludes it and the pair is a usage error.
void AddHidOptions(CLI::App& hid, SimOptions& options, CLI::Option* gadget) {
    // Starts at 1, unlike an output report's least length of 2: an input report of 1 has no data
    // bytes, and CheckChunk has a case for it.
    hid.add_option("--input-size", options.inputLength,
                   "Input report length N, report-ID byte included (default 9); 1: input reports without "
                   "data bytes, so the device answers nothing")
        ->transform(NumberForm())
        ->type_name("N")
        ->check(CLI::Range(1, MAX_REPORT_LENGTH));
    // The range lets 1 pass, because Range cannot leave out a single value; CheckOutputLength
    // refuses it after the parse.
    hid.add_option("--output-size", options.outputLength,
                   "Output report length M, report-ID byte included (default 36); 0: the descriptor "
                   "has no Output item, the device no output report")
        ->transform(NumberForm())
        ->type_name("M")
        ->check(CLI::Range(0, MAX_REPORT_LENGTH));
    // Only the lower limit is checked here. The upper one is N-1, and --input-size may come later
    // on the command line, so CheckChunk compares the two once the parse is over.
    hid.add_option("--chunk", options.chunk,
                   "At most K answer bytes per input report, 1 <= K <= N-1 (default N-1)")
        ->transform(NumberForm())
        ->type_name("K")
        ->check(CLI::PositiveNumber);
    hid.add_option("--index", options.index, "Number of the hidraw entry, hidraw<I> (default 0)")
        ->transform(NumberForm())
        ->type_name("I")
        ->check(CLI::Range(0, MAX_INDEX))
        ->excludes(gadget);
    hid.add_option("--port-path", options.usbPort,
                   "USB port path of the device in the fake sysfs (default 1-<I+1>, e.g. 1-2.3)")
        ->type_name("PATH")
        ->check(CLI::Validator(
            [](std::string& path) {
                // Accepts digits and dots around exactly one dash, so no slash can get into the
                // folder name made from the path. "1-2.3" passes; "-1", "1-", "1-2-3", "1-.2",
                // "1-2." and "1-2..3" do not.
                const std::size_t dash = path.find('-');
                // The order of the tests matters: a missing dash, or one at the very end, has to
                // stop the chain before path[dash + 1] is read.
                const bool valid = dash != std::string::npos && dash > 0 && dash + 1 < path.size() &&
                                   path.find_first_not_of("0123456789.-") == std::string::npos &&
                                   path.find('-', dash + 1) == std::string::npos && path.back() != '.' &&
                                   path.find("..") == std::string::npos && path[dash + 1] != '.';
                return valid ? std::string() : "'" + path + "' is no USB port path such as 1-2.3";
            },
            "PATH"))
        ->excludes(gadget);
    hid.add_option("--root", options.root, "Build the fake root in DIR and leave DIR at exit")
        ->type_name("DIR")
        ->excludes(gadget);
}

// Refuses the one length that the option's range lets through although it is unusable: 1, a report
// ID without data. It reports the error itself, so the caller only has to return the exit code.
bool CheckOutputLength(const SimOptions& options) {
    if (options.outputLength > 0 && options.outputLength < MIN_REPORT_LENGTH) {
        std::fprintf(stderr, "upssim: --output-size is 0 (no output report) or %d to %d\n", MIN_REPORT_LENGTH,
                     MAX_REPORT_LENGTH);
        return false;
    }
    return true;
}

bool CheckChunk(SimOptions& options) {
    const int reportData = options.inputLength - 1;
    // A chunk of 0 means that none was given, since the option itself accepts positive numbers
    // only. With reports of no data bytes a given chunk is replaced by 0 too, instead of being
    // refused as too large.
    if (options.chunk == 0 || reportData == 0) {
        options.chunk = reportData;
    }
    if (options.chunk > reportData) {
        std::fprintf(stderr, "upssim: --chunk %d does not fit an input report of %d data bytes\n", options.chunk,
                     reportData);
        return false;
    }
    return true;
}

}  // namespace

// One pass from left to right, in which decoded bytes are not looked at again. What is no complete
// escape stays as typed: "\q", "\xZZ" and a backslash at the very end come out unchanged.
std::string DecodeEscapes(const std::string& text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The second test keeps text[i + 1] below inside the text when the last character is a
        // backslash.
        if (text[i] != '\\' || i + 1 == text.size()) {
            bytes += text[i];
            continue;
        }
        const char kind = text[i + 1];
        if (kind == 'r' || kind == 'n' || kind == 't' || kind == '\\') {
            bytes += kind == 'r' ? '\r' : kind == 'n' ? '\n' : kind == 't' ? '\t' : '\\';
            // Steps over the letter; the loop's own step then moves past it. For an escaped
            // backslash this keeps the second one from starting a new escape, so "\\x41" gives a
            // backslash and the text x41, not an A.
            ++i;
        } else if (kind == 'x' && i + 2 < text.size() && HexDigit(text[i + 2]) >= 0) {
            int value = HexDigit(text[i + 2]);
            // Counts the characters after the backslash that belong to the escape: the x and one
            // digit, or 3 with a second digit. At most two digits are taken, so "\x41B" gives the
            // bytes A and B, while "\x4G" gives the byte 4 and then G.
            std::size_t used = 2;
            if (i + 3 < text.size() && HexDigit(text[i + 3]) >= 0) {
                value = value * 16 + HexDigit(text[i + 3]);
                used = 3;
            }
            // The value is 255 at most, so it fits one byte. A zero is appended like any other
            // byte, because std::string keeps its length apart from its contents.
            bytes += static_cast<char>(value);
            i += used;
        } else {
            // Only the backslash is copied here; the character after it is handled as plain text
            // in the next round.
            bytes += text[i];
        }
    }
    return bytes;
}

// Works in three steps: register the options, parse, then check what concerns several options at
// once. Each failure has been reported on standard error by the time it returns, so the caller has
// nothing to print and just ends with the exit code.
ParsedCommandLine ParseCommandLine(int argc, char** argv) {
    CLI::App app{DESCRIPTION, "upssim"};
    // No subcommand is allowed because --replay can stand alone; having neither is caught after
    // the parse. The limit of one also matters for the shared options object, since serial and hid
    // would otherwise both write into it.
    app.require_subcommand(0, 1);
    // Lets --replay and --full-speed stand after the mode as well as before it. Subcommands take
    // this setting over when they are created, so the call has to come before add_subcommand.
    app.fallthrough();
    app.set_version_flag("--version", std::string("upssim ") + BUILD_VERSION);
    SimOptions options;
    app.add_option("--replay", options.replayFile,
                   "Play the device's side of a recording (brevantolemory-cli --record FILE) back; the mode "
                   "(serial or hid) is the recording's")
        ->type_name("FILE");
    app.add_flag("--full-speed", options.fullSpeed,
                 "With --replay: answer at once, not at the recorded pace");
    CLI::App* serial = app.add_subcommand("serial", "Play a UPS on an RS232 line");
    CLI::App* hid = app.add_subcommand("hid", "Play a UPS or the USB card as a HID device");
    AddAnswerOptions(*serial, options);
    AddAnswerOptions(*hid, options);
    AddTransferOptions(*serial, options);
    AddTransferOptions(*hid, options);
    AddSerialTransferOptions(*serial, options);
    AddHidTransferOptions(*hid, options);
    // The gadget option is created while the arguments are evaluated, so it exists before the
    // identity options refer to it.
    AddUsbIdentityOptions(*serial, options, AddGadgetOption(*serial, options));
    // Null because the IDs and the serial number also go into the fake hidraw entry, so hid takes
    // them with or without --gadget.
    AddUsbIdentityOptions(*hid, options, nullptr);
    AddHidOptions(*hid, options, AddGadgetOption(*hid, options));

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Prints the help, the version or the error message. The result is 0 for help and version;
        // CLI11's various error codes are all turned into EXIT_USAGE below.
        const int code = app.exit(e);
        // --help or --version that nobody got is no answer.
        if (code == 0 && !std::cout.flush()) {
            std::fprintf(stderr, "upssim: standard output could not be written: %s\n", std::strerror(errno));
            return {std::nullopt, EXIT_START_FAILED};
        }
        return {std::nullopt, code == 0 ? 0 : EXIT_USAGE};
    }

    if (!serial->parsed() && !hid->parsed() && !options.replayFile) {
        std::fprintf(stderr, "upssim: name a mode (serial or hid) or a recording to play (--replay FILE)\n");
        return {std::nullopt, EXIT_USAGE};
    }
    if (options.replayFile && options.gadget) {
        std::fprintf(stderr, "upssim: --replay plays a recording over a pseudo-terminal, not over --gadget\n");
        return {std::nullopt, EXIT_USAGE};
    }
    // Only serial has --line-pace, so this concerns a serial gadget. DeviceLine::LineBaud gives -1
    // there, which leaves no rate to work the byte times out from.
    if (options.gadget && options.linePace) {
        std::fprintf(stderr, "upssim: --line-pace needs the line's rate, which a USB serial function never learns\n");
        return {std::nullopt, EXIT_USAGE};
    }
    // The options accept 32 bits for the fake uevent, but a gadget's IDs have to fit 16: --vid
    // 0x12345 is fine over a pseudo-terminal and refused here.
    if (options.gadget && (options.vendorId > 0xFFFF || options.productId > 0xFFFF)) {
        std::fprintf(stderr, "upssim: a USB device's vendor and product IDs have 16 bits\n");
        return {std::nullopt, EXIT_USAGE};
    }
    // With --replay alone neither subcommand was parsed, so this gives Serial and the hid checks
    // below are skipped; the link then comes from the recording.
    options.mode = hid->parsed() ? SimMode::Hid : SimMode::Serial;
    // The four texts are decoded exactly once. A second pass would change them: "\\r" first
    // becomes a backslash and an r, and would then become a CR.
    options.unknownReply = DecodeEscapes(options.unknownReply);
    options.trailing = DecodeEscapes(options.trailing);
    options.readyReply = DecodeEscapes(options.readyReply);
    options.versionAfter = DecodeEscapes(options.versionAfter);
    // The report lengths belong to hid, so serial skips both checks. CheckChunk also fills in the
    // default chunk size, so it may not be dropped or moved behind the return.
    if (options.mode == SimMode::Hid && (!CheckChunk(options) || !CheckOutputLength(options))) {
        return {std::nullopt, EXIT_USAGE};
    }
    return {options, 0};
}
