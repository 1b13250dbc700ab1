/*
 * Parses the line up to the first CR into four numbers, and on failure explains in `problem` what
 * was wrong, quoting that line.
 */
#include "protocol/UpsRatings.h"

#include <array>
#include <charconv>
#include <sstream>

#include "base/PrintableBytes.h"

namespace {

constexpr std::size_t FIELD_COUNT = 4;

// The character check comes first because from_chars alone would also take a minus sign, an
// exponent or "inf". The end-pointer check then refuses leftovers: "1.2.3" stops after "1.2" and
// fails.
bool ParseNumber(const std::string& field, double& value) {
    if (field.empty() || field.find_first_not_of("0123456789.") != std::string::npos) {
        return false;
    }
    const auto result = std::from_chars(field.data(), field.data() + field.size(), value);
    return result.ec == std::errc() && result.ptr == field.data() + field.size();
}

}  // namespace

std::optional<UpsRatings> DecodeRatings(std::string_view reply, std::string& problem) {
    std::string_view text = reply.substr(0, reply.find('\r'));
    if (!text.starts_with('#')) {
        problem = "the rated values do not begin with '#': " + QuotedBytes(text);
        return std::nullopt;
    }
    text.remove_prefix(1);
    std::istringstream fields{std::string(text)};
    std::array<double, FIELD_COUNT> values{};
    // Fields are split at runs of whitespace, so padding does no harm; "#230.0 004" fails at the
    // third value, where nothing is left to read.
    for (double& value : values) {
        std::string field;
        if (!(fields >> field) || !ParseNumber(field, value)) {
            problem = "the rated values are not four numbers: " + QuotedBytes(reply.substr(0, reply.find('\r')));
            return std::nullopt;
        }
    }
    return UpsRatings{values[0], values[1], values[2], values[3]};
}
