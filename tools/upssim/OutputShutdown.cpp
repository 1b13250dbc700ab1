/*
 * Parses the shutdown commands and keeps the one shutdown in force as two optional values: when
 * the output goes off, and for how long. No timer runs; the caller passes in the time, and each
 * query first drops a shutdown that has run out. Handles and Take share ParseShutdown, and Take
 * relies on Handles having accepted the command.
 */
#include "OutputShutdown.h"

#include <cctype>
#include <charconv>

namespace {

constexpr std::size_t MOST_RESTORE_DIGITS = 4;

// The minutes of "S03", "S.5" or "S10": digits around one optional point, above 0.
std::optional<double> DelayMinutes(const std::string& text) {
    double minutes = 0;
    // from_chars alone would also take a minus sign, an exponent or "inf", so the characters are
    // checked first.
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos ||
        text.find('.') != text.rfind('.')) {
        return std::nullopt;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), minutes);
    return error == std::errc() && end == text.data() + text.size() && minutes > 0 ? std::optional(minutes)
                                                                                     : std::nullopt;
}

// The minutes of "R0010": one to four digits.
std::optional<int> RestoreMinutes(const std::string& text) {
    // Four digits keep the value at 9999 or less, so the sum below can't overflow.
    if (text.empty() || text.size() > MOST_RESTORE_DIGITS) {
        return std::nullopt;
    }
    int minutes = 0;
    for (const char digit : text) {
        if (std::isdigit(static_cast<unsigned char>(digit)) == 0) {
            return std::nullopt;
        }
        minutes = minutes * 10 + (digit - '0');
    }
    return minutes;
}

struct ShutdownCommand {
    double delayMinutes;
    std::optional<int> restoreMinutes;
};

std::optional<ShutdownCommand> ParseShutdown(const std::string& command) {
    if (command.size() < 2 || command[0] != 'S') {
        return std::nullopt;
    }
    const std::size_t restore = command.find('R');
    // For "S.5R0010" the R is at index 3, so the delay is the 2 characters ".5" and the restore
    // text "0010" gives 10. The leading S keeps restore - 1 from wrapping; "SR5" leaves an empty
    // delay and is refused.
    const std::optional<double> delay = DelayMinutes(command.substr(1, restore == std::string::npos ? restore : restore - 1));
    if (!delay) {
        return std::nullopt;
    }
    if (restore == std::string::npos) {
        return ShutdownCommand{*delay, std::nullopt};
    }
    const std::optional<int> minutes = RestoreMinutes(command.substr(restore + 1));
    return minutes ? std::optional(ShutdownCommand{*delay, minutes}) : std::nullopt;
}

}  // namespace

bool OutputShutdown::Handles(const std::string& command) {
    return command == "C" || ParseShutdown(command).has_value();
}

void OutputShutdown::Take(const std::string& command, Clock::time_point now) {
    const std::optional<ShutdownCommand> shutdown = ParseShutdown(command);
    if (!shutdown) {  // C
        m_offAt.reset();
        m_offFor.reset();
        return;
    }
    // A new shutdown replaces the one before, counted from `now`.
    m_offAt = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::ratio<60>>(
                        shutdown->delayMinutes));
    // Without this, a plain S<n> would inherit the restore time of an earlier command.
    m_offFor.reset();
    if (shutdown->restoreMinutes) {
        m_offFor = std::chrono::minutes(*shutdown->restoreMinutes);
    }
}

void OutputShutdown::Settle(Clock::time_point now) {
    // "S.5R0010" taken at 0:00 is off from 0:30 and forgotten from 10:30 on. With "R0000" both
    // moments coincide, so the output is never seen off.
    if (m_offAt && m_offFor && now >= *m_offAt + *m_offFor) {
        m_offAt.reset();
        m_offFor.reset();
    }
}

bool OutputShutdown::Active(Clock::time_point now) {
    Settle(now);
    return m_offAt.has_value();
}

// Active must come first: it settles the state and makes sure m_offAt holds a value before it is
// read.
bool OutputShutdown::OutputOff(Clock::time_point now) { return Active(now) && now >= *m_offAt; }
