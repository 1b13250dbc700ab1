/*
 * Cuts a command into pieces that fit the data part of one output report and writes them in order.
 * Unsendable is to be asked first, as Write does not tell a missing output report from a failed
 * write.
 */
#include "protocol/HidCommandReports.h"

#include <algorithm>

namespace hid_command_reports {

namespace {

// Data bytes in one output report: its length less the report-ID byte.
std::size_t Capacity(const HidLink& link) {
    return static_cast<std::size_t>(std::max(link.OutputReportByteLength() - 1, 0));
}

}  // namespace

std::optional<LinkFault> Unsendable(const HidLink& link) {
    if (link.OutputReportByteLength() < 1) {
        return LinkFault{LinkFault::Kind::NoReport, 0};
    }
    if (Capacity(link) == 0) {
        return LinkFault{LinkFault::Kind::EmptyReport, 0};
    }
    return std::nullopt;
}

bool Write(HidLink& link, std::string_view bytes) {
    // At least 1, since a step of 0 would never end the loop. With 9-byte reports, 10 bytes go out
    // as 8 and 2.
    const std::size_t capacity = std::max<std::size_t>(Capacity(link), 1);
    for (std::size_t start = 0; start < bytes.size(); start += capacity) {
        const std::string_view piece = bytes.substr(start, capacity);
        if (link.WriteReport(reinterpret_cast<const unsigned char*>(piece.data()), static_cast<int>(piece.size())) ==
            0) {
            return false;
        }
    }
    return true;
}

}  // namespace hid_command_reports
