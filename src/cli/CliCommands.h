#pragma once

#include <vector>

#include "cli/CliCommand.h"

// The registry of brevantolemory-cli's commands, in the order the help lists
// them: a new command is its file and one row here.
const std::vector<CliCommandMaker>& CliCommands();
