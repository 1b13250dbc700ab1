/*
 * Turns a Q1 reply into numbers and flags, and these into named text values. DecodeQ1 checks the
 * opening parenthesis, the field count, the numbers and the bits in this order, and fills a
 * Q1Status only after all have passed, so a caller never gets a half-read one. Variables formats
 * the values and takes the text of ups.status from StatusFlags.
 */
#include "protocol/Q1Status.h"

#include <array>
#include <charconv>
#include <cstdio>

#include "base/PrintableBytes.h"

namespace {

constexpr std::size_t FIELD_COUNT = 8;
constexpr double TRIM_BELOW = 0.95;
constexpr double BOOST_ABOVE = 1.05;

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

// A decimal number with digits only around one optional point.
bool ParseNumber(std::string_view field, double& value) {
    // The characters are checked first because from_chars would also take a minus sign, an
    // exponent or "inf". So "230.1" passes, while "-5.0" and "1.2.3" do not.
    if (field.empty() || field.size() > 8 || field.find_first_not_of("0123456789.") != std::string_view::npos ||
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

}  // namespace

std::vector<std::string> Q1Status::StatusFlags() const {
    std::vector<std::string> flags{utilityFail ? "OB" : "OL"};
    if (batteryLow) {
        flags.emplace_back("LB");
    }
    if (bypassBoostTrim) {
        // One bit stands for three states, told apart by output over input: 207 / 230 = 0.9 is
        // TRIM, 230 / 200 = 1.15 is BOOST, 230 / 230 = 1 is BYPASS. Without input voltage the
        // ratio is set to 1, which avoids a division by zero and gives BYPASS.
        const double ratio = inputVoltage > 0 ? outputVoltage / inputVoltage : 1.0;
        flags.emplace_back(ratio < TRIM_BELOW ? "TRIM" : ratio > BOOST_ABOVE ? "BOOST" : "BYPASS");
    }
    if (testInProgress) {
        flags.emplace_back("CAL");
    }
    if (shutdownActive) {
        flags.emplace_back("FSD");
    }
    return flags;
}

// A flag added to StatusFlags must be added here too, as nothing ties the two lists together.
const std::vector<std::string>& Q1Status::KnownFlags() {
    static const std::vector<std::string> flags{"OL", "OB", "LB", "BYPASS", "TRIM", "BOOST", "CAL", "FSD"};
    return flags;
}

std::vector<std::pair<std::string, std::string>> Q1Status::Variables() const {
    std::string status;
    for (const std::string& flag : StatusFlags()) {
        status += (status.empty() ? "" : " ") + flag;
    }
    std::vector<std::pair<std::string, std::string>> variables{
        {"input.voltage", Format(inputVoltage, 1)},
        {"input.voltage.fault", Format(inputFaultVoltage, 1)},
        {"output.voltage", Format(outputVoltage, 1)},
        {"ups.load", std::to_string(loadPercent)},
        {"input.frequency", Format(inputFrequency, 1)},
        {"battery.voltage", Format(batteryVoltage, 2)},
        {"ups.temperature", Format(temperature, 1)},
        {"ups.status", status},
    };
    if (upsFailed) {
        variables.emplace_back("ups.alarm", "UPS failed");
    }
    variables.emplace_back("ups.type", standbyType ? "offline / line interactive" : "online");
    variables.emplace_back("ups.beeper.status", beeperOn ? "enabled" : "disabled");
    return variables;
}

std::optional<Q1Status> DecodeQ1(std::string_view reply, std::string& problem) {
    std::string_view text = reply;
    // The CR is optional, and only one is taken off.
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
    // One less than the fields, since the last holds the status bits.
    std::array<double, FIELD_COUNT - 1> numbers{};
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (!ParseNumber(fields[i], numbers[i])) {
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
    // Drops a fraction, so 42.9 becomes 42. The cast cannot overflow, as ParseNumber takes no more
    // than 8 characters.
    status.loadPercent = static_cast<int>(numbers[3]);
    status.inputFrequency = numbers[4];
    status.batteryVoltage = numbers[5];
    status.temperature = numbers[6];
    // In the order of the reply, b7 first: "10000001" sets utilityFail and beeperOn. Reordering
    // this list would silently change the meaning of the bits.
    bool* flags[8] = {&status.utilityFail,  &status.batteryLow,     &status.bypassBoostTrim, &status.upsFailed,
                      &status.standbyType,  &status.testInProgress, &status.shutdownActive,  &status.beeperOn};
    for (std::size_t i = 0; i < 8; ++i) {
        *flags[i] = bits[i] == '1';
    }
    return status;
}
