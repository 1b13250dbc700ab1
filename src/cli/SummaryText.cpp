/*
 * Turns a firmware summary into lines for people. Lines sets the order: the file's own lines, then
 * each update followed by its transfers, and last the assumptions behind the times. The small
 * helpers return pieces without a line end, which Lines and TransferLine join. For a faulted file
 * only the path line comes back; the fault's text is not among the lines.
 */
#include "cli/SummaryText.h"

#include <cmath>
#include <cstdio>

#include "base/Crc32.h"
#include "base/PrintableBytes.h"

namespace {

using Summary = FirmwareSummary;

// The separator goes in only once there is text before it. No ranges give an empty string, so
// Lines tests for that before it writes " at ".
std::string Ranges(const std::vector<Summary::Range>& ranges) {
    std::string text;
    for (const Summary::Range& range : ranges) {
        text += (text.empty() ? "" : ", ") + HexNumber(static_cast<unsigned>(range.first), 4) + "-" +
                HexNumber(static_cast<unsigned>(range.last), 4);
    }
    return text;
}

// Only exactly one takes the singular: "0 rows", "1 row", "2 rows".
std::string Count(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Types without records are left out: counts of 1, 20 and 0 give "S0 1, S1 20".
std::string RecordCounts(const Summary& summary) {
    std::string text;
    for (std::size_t type = 0; type < summary.records.size(); ++type) {
        if (summary.records[type] > 0) {
            // The inner parentheses make a std::string first, since two plain character literals
            // cannot be added.
            text += (text.empty() ? "" : ", ") + ("S" + std::to_string(type)) + " " +
                    std::to_string(summary.records[type]);
        }
    }
    return text.empty() ? "none" : text;
}

std::string TransferLine(const Summary::Transfer& transfer) {
    std::string text = "  ";
    // Three states: a transfer without this choice gets no prefix at all.
    if (transfer.protectSection) {
        text += *transfer.protectSection ? "with the protected section: " : "without the protected section: ";
    }
    // With no row there are no frames or times to tell, so the line ends early with what is left
    // out.
    if (transfer.rowsSent == 0) {
        return text + "sends no row, so the update does not start; leaves out " + Ranges(transfer.leftOut);
    }
    text += "sends " + Count(transfer.rowsSent, "row", "rows") + " in " + Count(transfer.frames, "frame", "frames") +
            " (" + std::to_string(transfer.frameBytes) + " bytes, CRC-32 " + Crc32::Text(transfer.crc32) + ")";
    if (transfer.rowsSkipped > 0) {
        text += ", skips " + std::to_string(transfer.rowsSkipped);
    }
    // Rows not reached are told only along with the stop address.
    if (transfer.stopAddress) {
        text += ", ends at the row at " + HexNumber(static_cast<unsigned>(*transfer.stopAddress), 4) + " (" +
                Count(transfer.rowsNotReached, "row", "rows") + " not sent)";
    }
    if (!transfer.leftOut.empty()) {
        text += "; leaves out " + Ranges(transfer.leftOut);
    }
    return text + "; about " + SummaryText::Duration(transfer.expectedSeconds) + ", at most " +
           SummaryText::Duration(transfer.boundSeconds);
}

}  // namespace

std::string SummaryText::Duration(double seconds) {
    char text[32];
    // The limits lie where rounding would spill over: 59.95 could print as "60.0 s" and becomes "1
    // min 00 s" instead, and 3599.5 rounds to 3600 and becomes "1 h 00 min", not "60 min 00 s".
    if (seconds < 59.95) {
        std::snprintf(text, sizeof text, "%.1f s", seconds);
    } else if (seconds < 3599.5) {
        const long whole = std::lround(seconds);
        std::snprintf(text, sizeof text, "%ld min %02ld s", whole / 60, whole % 60);
    } else {
        // Rounded to whole minutes before the split, so the minutes stay below 60: 7190 s is 119.8
        // minutes, rounded to 120, and gives "2 h 00 min".
        const long minutes = std::lround(seconds / 60);
        std::snprintf(text, sizeof text, "%ld h %02ld min", minutes / 60, minutes % 60);
    }
    return text;
}

// A transfer that tells families apart names the model, or the family it stands for.
std::string SummaryText::UpdateName(const Summary::Update& update) {
    const std::string title = update.transfer->title;
    if (!update.transfer->TellsFamiliesApart()) {
        return title;
    }
    // A model equal to the name of its own family stands for the whole family and gets " models"
    // added.
    const bool family = update.model == FamilyName(FamilyOf(update.model));
    return title + ", " + update.model + (family ? " models" : "");
}

std::vector<std::string> SummaryText::Lines(const Summary& summary) {
    std::vector<std::string> lines{"file: " + summary.path};
    if (summary.fault) {
        return lines;
    }
    lines.push_back("header: " + QuotedBytes(summary.header));
    lines.push_back("lines: " + std::to_string(summary.lines) + "; records: " + RecordCounts(summary));
    lines.push_back("data: " + Count(summary.dataBytes, "byte", "bytes") +
                    (summary.ranges.empty() ? "" : " at " + Ranges(summary.ranges)));
    if (summary.fixedRow) {
        lines.push_back("fixed row: 32 bytes at 0xDC80 go in second place (the second record is at 0xE600)");
    }
    for (const Summary::Update& update : summary.updates) {
        // A fault concerns this update alone; the others are still listed.
        if (update.fault) {
            lines.push_back(UpdateName(update) + ": cannot be prepared: " + *update.fault);
            continue;
        }
        lines.push_back(UpdateName(update) + ": " + std::to_string(update.rows) + " rows of " +
                        std::to_string(update.rowSize) + " (tmp.bin " + std::to_string(update.imageBytes) +
                        " bytes, CRC-32 " + Crc32::Text(update.imageCrc32) + ")");
        for (const Summary::Transfer& transfer : update.transfers) {
            lines.push_back(TransferLine(transfer));
        }
    }
    if (summary.Usable()) {
        char times[160];
        // The baud rate is worked back from the time of one byte at ten bits a byte: 1/960 s would
        // give 9600.
        std::snprintf(times, sizeof times,
                      "times: over HID at %.2f ms a frame as against the simulator, at most %.0f ms an answer; "
                      "over RS232 at %.0f baud, at most %.0f s an echo",
                      Summary::HID_FRAME_SECONDS * 1000, Summary::HID_ANSWER_WAIT_SECONDS * 1000,
                      10 / Summary::SERIAL_BYTE_SECONDS, Summary::SERIAL_ECHO_WAIT_SECONDS);
        lines.push_back(times);
    }
    return lines;
}
