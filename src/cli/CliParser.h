#pragma once

#include <optional>
#include <string>

#include "cli/CliOptions.h"

namespace CLI {
class Validator;
}

// The arguments of brevantolemory-cli: the commands, their options, and the
// options that may stand before or after the command.
class CliParser {
public:
    struct Parsed {
        std::optional<CliOptions> options;  // set when there is work to do
        int exitCode = 0;                   // otherwise: 0 after --help or --version, 2 for a usage error
        std::string message;                // the help, the version, or what is wrong
        std::string answered;               // "help" or "version" when that was the answer
        bool json = false;                  // --json was among the arguments
    };

    static Parsed Parse(int argc, const char* const* argv);

    // The longest cycle a run may ask for.
    static constexpr double MAX_CYCLE_SECONDS = 30.0 * 24 * 3600;
    // A number of seconds from 0 to MAX_CYCLE_SECONDS, in decimal.
    static CLI::Validator SecondsValidator();
    // A whole number from `least` to `most` in decimal digits (`what` it
    // counts, for the message), handed on as the digits say it.
    static CLI::Validator WholeNumberValidator(int least, int most, const std::string& what);
};
