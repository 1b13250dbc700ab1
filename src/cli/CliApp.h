#pragma once

// The command-line front end: parses the arguments, runs the command on one
// device or several, and returns the exit code (see cli/ExitCodes.h).
int RunCli(int argc, char** argv);
