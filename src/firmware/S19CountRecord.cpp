#include "firmware/S19CountRecord.h"

#include "base/PrintableBytes.h"
#include "firmware/HexDigits.h"
#include "firmware/S19LineCheck.h"

namespace {

// Where the count starts: after the type and the byte count.
constexpr std::size_t COUNT_AT = 4;

// Bytes of the count: two in an S5 record, three in an S6 record.
std::size_t CountBytes(std::string_view line) { return line[1] == '5' ? 2 : 3; }

}  // namespace

bool S19CountRecord::Is(std::string_view line) {
    return line.size() >= 2 && line[0] == 'S' && (line[1] == '5' || line[1] == '6');
}

std::optional<std::string> S19CountRecord::Problem(std::string_view line, std::size_t dataRecords) {
    if (auto problem = S19LineCheck::Problem(line)) {
        return problem;
    }
    // The line is whole and every pair up to its checksum is hexadecimal.
    const std::size_t bytes = CountBytes(line);
    const unsigned byteCount = HexDigits::PairValue(line[2], line[3]);
    const std::string type(line.substr(0, 2));
    if (byteCount != bytes + 1) {
        return "a count record (" + type + ") holds " + std::to_string(bytes) +
               " count bytes and a checksum, so its byte count is " + HexNumber(static_cast<unsigned>(bytes + 1), 2) +
               ", not " + HexNumber(byteCount, 2);
    }
    std::size_t count = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
        count = count * 256 + HexDigits::PairValue(line[COUNT_AT + 2 * i], line[COUNT_AT + 2 * i + 1]);
    }
    if (count != dataRecords) {
        return "the count record (" + type + ") says " + std::to_string(count) + " data records, but " +
               std::to_string(dataRecords) + (dataRecords == 1 ? " comes" : " come") + " before it";
    }
    return std::nullopt;
}
