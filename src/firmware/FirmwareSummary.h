#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/LinkMode.h"
#include "firmware/TransferProfiles.h"

// What an S19 file holds and what each transfer would send of it, worked
// out as the preparation and the transfers do it (from their profiles),
// without a device and without writing a file.
//
// The bytes a transfer sends, over which its CRC-32 goes: its data frames
// exactly as it hands them to the link, in the order it sends them, as its
// profile lays them out. Not counted: the readiness check, the HID report's
// ID byte and zero fill, the end frame.
class FirmwareSummary {
public:

    // Addresses from first to last, both included.
    struct Range {
        int first = 0;
        int last = 0;
        bool operator==(const Range&) const = default;
    };

    // One transfer of a prepared image, with the protected section or without.
    struct Transfer {
        std::optional<bool> protectSection;  // none for the card, where it changes nothing
        std::size_t rowsSent = 0;        // none: the update refuses to start
        std::size_t rowsSkipped = 0;     // left out; the transfer goes on after them
        std::size_t rowsNotReached = 0;  // the row that ends the transfer early, and the rows after it
        std::optional<int> stopAddress;  // the address of that row
        std::vector<Range> leftOut;      // the addresses of the rows not sent, in order
        std::size_t frames = 0;          // data frames
        std::size_t frameBytes = 0;
        std::uint32_t crc32 = 0;         // of the data frames, in order
        // From the first frame to the end frame. Expected: over HID at the pace
        // measured against the simulator, over RS232 at the line's 9600 baud.
        // Bound: every answer or echo taking the whole wait it is given.
        double expectedSeconds = 0;
        double boundSeconds = 0;
    };

    // One transfer's update prepared from the file.
    struct Update {
        const TransferProfile* transfer = nullptr;
        std::string model;  // the model it is prepared for; "TR" and "TQ" stand for the families
        // Why the image cannot be prepared for it, in the preparation's words
        // and with the record behind it where there is one.
        std::optional<std::string> fault;
        int rowSize = 0;
        std::size_t rows = 0;  // records of tmp.bin
        std::size_t imageBytes = 0;
        std::uint32_t imageCrc32 = 0;  // of tmp.bin
        std::vector<Transfer> transfers;
    };

    struct Request {
        std::optional<LinkMode> link;  // only the updates over this link; all when none
        std::string model;             // for this model; for both families when empty
        bool acceptBadRecords = false; // as --ignore-checksums and the window's question do
        TransferProfiles::Rows transfers = TransferProfiles::All();  // the transfers to work out
    };

    // The HID transfers' pace against the simulator, whose answers come 1 ms
    // after each frame: the tool's whole update of a 64 KiB image over the
    // frames it sent (docs/performance.md, "Firmware transfers").
    static constexpr double HID_FRAME_SECONDS = 0.00118;
    // The longest a HID frame's answer may take (the link's report wait).
    static constexpr double HID_ANSWER_WAIT_SECONDS = 0.5;
    // The RS232 transfer: 10 bits a byte at 9600 baud, a 128-byte echo to
    // each 132-byte frame within 8 s, a 7-byte end frame.
    static constexpr double SERIAL_BYTE_SECONDS = 10.0 / 9600;
    static constexpr double SERIAL_ECHO_WAIT_SECONDS = 8.0;
    // Before the end frame both links listen for a stray answer for twice
    // the slowest answer of the transfer, at least 10 ms, at most the wait
    // of one answer.
    static constexpr double QUIET_FACTOR = 2;
    static constexpr double QUIET_MIN_SECONDS = 0.01;

    static FirmwareSummary Of(const std::string& path, const Request& request);

    std::string path;
    // Why the file cannot be read, or what keeps its records from making an
    // image; nothing else is known of a file refused.
    std::optional<std::string> fault;
    // Damaged records (checksum, length, count), naming the first: no update
    // is worked out unless the request accepts them.
    std::optional<std::string> badRecords;
    std::string header;  // the data bytes of the first S0 record, without trailing NULs
    std::size_t lines = 0;
    std::array<std::size_t, 10> records{};  // records of each type, S0 to S9
    std::vector<Range> ranges;              // the addresses the data records fill
    std::size_t dataBytes = 0;
    bool fixedRow = false;  // the fixed row at 0xDC80 that a second record at 0xE600 brings
    std::vector<Update> updates;

    // Whether at least one update can be prepared from the file.
    bool Usable() const;
};
