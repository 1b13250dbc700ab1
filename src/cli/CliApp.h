#pragma once

// The command-line front end: parses the arguments, drives the dialog through
// a terminal view and returns the exit code (0 success, 1 failure, 2 usage).
int RunCli(int argc, char** argv);

inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;
