#pragma once

#include <string>

#include "base/Outcome.h"

// The command line's exit codes: what a script can tell apart.
inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_FAILED = 1;     // the operation failed: a stopped transfer, a refused image, ...
inline constexpr int EXIT_USAGE = 2;      // the arguments are wrong
inline constexpr int EXIT_NOT_FOUND = 3;  // the device was not found or could not be opened
inline constexpr int EXIT_NO_ANSWER = 4;  // the device did not answer in time
inline constexpr int EXIT_REFUSED = 5;    // the device answered but refused

// The exit code of an operation's outcome.
int ExitCodeOf(Outcome outcome);

// The table of exit codes, for --help.
std::string ExitCodeTable();
