#pragma once

#include <optional>
#include <string>

#include "SimOptions.h"

// Parses the simulator's arguments. Returns the options, or the exit code to
// end with at once (0 after --help, 2 after a usage error, already reported).
struct ParsedCommandLine {
    std::optional<SimOptions> options;
    int exitCode = 0;
};
ParsedCommandLine ParseCommandLine(int argc, char** argv);

// Turns the escapes \r \n \t \\ and \xHH of a command-line text into their
// bytes; every other character stands for itself.
std::string DecodeEscapes(const std::string& text);
