#include "protocol/Q1Status.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/PrintableBytes.h"

namespace {

constexpr std::size_t FIELD_COUNT = 8;
constexpr std::size_t MOST_FIELD_CHARS = 8;
// Output over input in percent: below TRIM_BELOW the UPS trims, from
// BOOST_FROM on it boosts, in between it passes the mains through.
constexpr long long TRIM_BELOW_PERCENT = 95;
constexpr long long BOOST_FROM_PERCENT = 105;
// Voltages are compared in thousandths of a volt, exactly: a ratio of
// precisely 1.05 is a boost, whatever a division would round it to.
constexpr double MILLIS = 1000;

// Splits at single blanks; the fields of a Q1 answer never hold one.
std::vector<std::string_view> Fields(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    // The bound includes the size itself, so that a blank at the end yields a last empty field.
    // Two blanks in a row yield an empty field as well: "1  2" gives three, and DecodeQ1 then
    // refuses the count.
    while (start <= text.size()) {
        const std::size_t end = text.find(' ', start);
        fields.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return fields;
}

// A reading the unit does not have: dashes, with or without the point.
bool IsDashed(std::string_view field) {
    return !field.empty() && field.size() <= MOST_FIELD_CHARS && field.find('-') != std::string_view::npos &&
           field.find_first_not_of("-.") == std::string_view::npos;
}

// A decimal number with digits only around one optional point.
bool ParseNumber(std::string_view field, double& value) {
    if (field.empty() || field.size() > MOST_FIELD_CHARS || field.find_first_not_of("0123456789.") != std::string_view::npos ||
        field.find('.') != field.rfind('.') || field == ".") {
        return false;
    }
    const auto result = std::from_chars(field.data(), field.data() + field.size(), value);
    return result.ec == std::errc() && result.ptr == field.data() + field.size();
}

std::string Format(double value, int decimals) {
    // A decoded value has at most 8 digits before the point, which fits with room to spare;
    // snprintf would cut a longer text, not overrun the array.
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// BYPASS, TRIM or BOOST for bit 5, by what the UPS does to the voltage. With
// no input the output is boosted without bound; without both voltages, or
// with neither above 0, nothing tells a bypass from the others.
std::string BypassFlag(const std::optional<double>& input, const std::optional<double>& output) {
    if (!input || !output) {
        return "BYPASS";
    }
    const long long in = std::llround(*input * MILLIS);
    const long long out = std::llround(*output * MILLIS);
    if (in == 0 && out == 0) {
        return "BYPASS";
    }
    if (out * 100 < in * TRIM_BELOW_PERCENT) {
        return "TRIM";
    }
    return out * 100 >= in * BOOST_FROM_PERCENT ? "BOOST" : "BYPASS";
}

}  // namespace

std::vector<std::string> Q1Status::StatusFlags() const {
    std::vector<std::string> flags{utilityFail ? "OB" : "OL"};
    if (batteryLow) {
        flags.emplace_back("LB");
    }
    if (bypassBoostTrim) {
        flags.push_back(BypassFlag(inputVoltage, outputVoltage));
    }
    if (testInProgress) {
        flags.emplace_back("CAL");
    }
    if (shutdownActive) {
        flags.emplace_back("FSD");
    }
    if (upsFailed) {
        flags.emplace_back("ALARM");
    }
    return flags;
}

const std::vector<std::string>& Q1Status::KnownFlags() {
    static const std::vector<std::string> flags{"OL", "OB", "LB", "BYPASS", "TRIM", "BOOST", "CAL", "FSD", "ALARM"};
    return flags;
}

std::vector<std::pair<std::string, std::string>> Q1Status::Variables() const {
    std::vector<std::pair<std::string, std::string>> variables;
    const auto reading = [&variables](const char* name, const std::optional<double>& value, int decimals) {
        if (value) {
            variables.emplace_back(name, Format(*value, decimals));
        }
    };
    reading("input.voltage", inputVoltage, 1);
    reading("input.voltage.fault", inputFaultVoltage, 1);
    reading("output.voltage", outputVoltage, 1);
    if (loadPercent) {
        variables.emplace_back("ups.load", std::to_string(*loadPercent));
    }
    reading("input.frequency", inputFrequency, 1);
    reading("battery.voltage", batteryVoltage, 2);
    reading("ups.temperature", temperature, 1);
    std::string status;
    for (const std::string& flag : StatusFlags()) {
        status += (status.empty() ? "" : " ") + flag;
    }
    variables.emplace_back("ups.status", status);
    if (upsFailed) {
        variables.emplace_back("ups.alarm", "UPS failed");
    }
    variables.emplace_back("ups.type", standbyType ? "offline / line interactive" : "online");
    variables.emplace_back("ups.beeper.status", beeperOn ? "enabled" : "disabled");
    return variables;
}

std::optional<Q1Status> DecodeQ1(std::string_view reply, std::string& problem) {
    std::string_view text = reply;
    if (!text.empty() && text.back() == '\r') {
        text.remove_suffix(1);
    }
    if (text.empty() || text.front() != '(') {
        problem = "a Q1 reply starts with '(': " + QuotedBytes(reply);
        return std::nullopt;
    }
    const std::vector<std::string_view> fields = Fields(text.substr(1));
    if (fields.size() != FIELD_COUNT) {
        problem = "a Q1 reply has 8 fields, this one " + std::to_string(fields.size()) + ": " + QuotedBytes(reply);
        return std::nullopt;
    }
    std::array<std::optional<double>, FIELD_COUNT - 1> numbers{};
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        double value = 0;
        if (ParseNumber(fields[i], value)) {
            numbers[i] = value;
        } else if (!IsDashed(fields[i])) {
            problem = "field " + std::to_string(i + 1) + " of the Q1 reply is no number: " + QuotedBytes(fields[i]);
            return std::nullopt;
        }
    }
    const std::string_view bits = fields.back();
    if (bits.size() != 8 || bits.find_first_not_of("01") != std::string_view::npos) {
        problem = "the status bits of the Q1 reply are not 8 bits: " + QuotedBytes(bits);
        return std::nullopt;
    }
    Q1Status status;
    status.inputVoltage = numbers[0];
    status.inputFaultVoltage = numbers[1];
    status.outputVoltage = numbers[2];
    if (numbers[3]) {
        status.loadPercent = static_cast<int>(*numbers[3]);
    }
    status.inputFrequency = numbers[4];
    status.batteryVoltage = numbers[5];
    status.temperature = numbers[6];
    bool* flags[8] = {&status.utilityFail,  &status.batteryLow,     &status.bypassBoostTrim, &status.upsFailed,
                      &status.standbyType,  &status.testInProgress, &status.shutdownActive,  &status.beeperOn};
    for (std::size_t i = 0; i < 8; ++i) {
        *flags[i] = bits[i] == '1';
    }
    return status;
}
