#pragma once

#include <CLI/CLI.hpp>
#include <string>

// The help of both programs' option parsers, as a person reads it: an
// option's value by the name its help uses (SECONDS, DIR), without what the
// parser would add of its own checks (":S", ":{ups,usb}", "REQUIRED",
// "Excludes: ..."), and a positional by its name alone.
class HelpFormatter : public CLI::Formatter {
public:
    std::string make_option_opts(const CLI::Option* option) const override;
};
