#pragma once

#include <string>

namespace CLI {
class App;
}
struct CliOptions;

// The arguments the firmware commands share: the panel (prepare, update),
// the S19 file with --ignore-checksums, and --for with --model (prepare,
// inspect).
void AddPanelArgument(CLI::App& command, CliOptions& options);
void AddFileArguments(CLI::App& command, CliOptions& options);
void AddIgnoreChecksums(CLI::App& command, CliOptions& options);
// --for hid|serial into `link` (a text until Finish), with this help.
void AddForOption(CLI::App& command, std::string& link, const std::string& help);
// The link --for named, into the options.
void TakeForLink(const std::string& link, CliOptions& options);
