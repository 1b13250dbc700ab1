/*
 * Finds a unit's firmware version by sending the version commands in turn until a reply yields
 * one. OverHid and OverSerial differ in the exchange they pass to Ask, which runs the loop, while
 * VersionIn cuts the version out of each reply line. If no command gives a version, the result
 * keeps the last fault and the last refusal, and Describe makes the explanation from them.
 */
#include "protocol/FirmwareVersionQuery.h"

#include <algorithm>
#include <array>

#include "base/PrintableBytes.h"
#include "protocol/ConsoleQuery.h"
#include "protocol/TypedCommandExchange.h"

namespace {

// The preset commands that tell a version, the firmware's own first.
constexpr std::array<std::string_view, 2> VERSION_COMMANDS{"FWV", "V"};
constexpr char CARRIAGE_RETURN = '\r';

std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    // Nothing but spaces, or nothing at all, gives an empty view; the length below would make no
    // sense without a first character.
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// FWV, then V, each with its reply line over whichever link `exchange` uses.
template <typename Exchange>
FirmwareVersion Ask(std::string_view only, Exchange exchange) {
    FirmwareVersion result;
    for (const std::string_view command : VERSION_COMMANDS) {
        // A value of `only` that is not in the table matches no command: nothing is sent and the
        // result stays unanswered.
        if (!only.empty() && command != only) {
            continue;
        }
        const std::string text = std::string(command) + CARRIAGE_RETURN;
        const ConsoleReply answer = exchange(text);
        if (!answer.complete) {
            // A missing reply does not end the loop, as a unit silent to FWV may still answer V. A
            // later fault replaces this one.
            result.fault = answer.fault;
            continue;
        }
        const std::string reply = answer.text.substr(0, answer.text.find(CARRIAGE_RETURN));
        // Judged by its bytes: the text shows a NUL as the printable "\x00".
        std::string version = FirmwareVersionQuery::VersionIn(answer.bytes, command);
        if (version.empty()) {
            result.refusal = answer.bytes.substr(0, answer.bytes.find(CARRIAGE_RETURN));
            continue;
        }
        // Built afresh, so that a fault or refusal left by an earlier command does not go along
        // with a version.
        return FirmwareVersion{true, std::string(command), reply, std::move(version), {}, {}};
    }
    return result;
}

}  // namespace

std::string FirmwareVersion::Describe() const {
    if (answered) {
        return version + " (" + command + ")";
    }
    // A refusal goes before a fault: it shows that the unit is there and answers.
    if (!refusal.empty()) {
        return "it answered " + QuotedBytes(refusal);
    }
    return fault.Describe();
}

std::string FirmwareVersionQuery::VersionIn(std::string_view reply, std::string_view command) {
    const std::string_view line = reply.substr(0, reply.find(CARRIAGE_RETURN));
    // Text a person reads: random bytes or NULs tell no version.
    const bool printable = std::all_of(line.begin(), line.end(), [](char c) { return c >= ' ' && c <= '~'; });
    if (!printable || IsRefusal(std::string(reply))) {
        return {};
    }
    std::string_view text = Trimmed(line);
    if (text.starts_with('(')) {
        text.remove_prefix(1);
    }
    // For FWV, "(FWV 04.00.07" has lost its parenthesis by now and becomes "04.00.07". The name
    // must be followed by a space or the end: for V, "V1.2" stays whole.
    if (text.starts_with(command) && (text.size() == command.size() || text[command.size()] == ' ')) {
        text.remove_prefix(command.size());
    }
    return std::string(Trimmed(text));
}

FirmwareVersion FirmwareVersionQuery::OverHid(HidLink& link, std::string_view only) {
    return Ask(only, [&link](const std::string& command) { return ConsoleQuery::OverHid(link, command); });
}

FirmwareVersion FirmwareVersionQuery::OverSerial(SerialLink& link, std::string_view only) {
    return Ask(only, [&link](const std::string& command) { return ConsoleQuery::OverSerial(link, command); });
}
