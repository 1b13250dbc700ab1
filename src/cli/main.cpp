/*
 * Program entry: passes the arguments on and returns RunCli's exit code.
 */
#include "cli/CliApp.h"

int main(int argc, char** argv) { return RunCli(argc, argv); }
