#pragma once

#include <string>

#include "cli/ProgressBars.h"
#include "cli/RunOutput.h"

class OutputStream;

// The output for people: every log line on standard output exactly as the
// dialog appended it, then a newline; boxes on standard error as
// "CAPTION: TEXT", details as "brevantolemory-cli: TEXT"; a progress bar per
// unit on standard error when it is a terminal. With several devices every
// line starts with "[unit] " and a summary line per unit ends the run.
// One thread at a time: the run's writer.
class TextOutput : public RunOutput {
public:
    // printVariables: the status command shows the decoded Q1 variables as
    // "name: value" lines.
    TextOutput(OutputStream& out, OutputStream& err, bool printVariables);

    bool Shows(const Event& event) const override;
    void Take(const std::string& unit, const Event& event) override;
    void Row(const std::string& text, const nlohmann::ordered_json& fields) override;
    void Note(const std::string& unit, const std::string& text) override;
    void UnitFinished(const std::string& unit, const RunVerdict& verdict) override;
    void Finish(const RunVerdict& verdict, const UnitVerdicts& units) override;

    static constexpr const char* DETAIL_PREFIX = "brevantolemory-cli: ";

private:
    // One line of output, the bars taken off around it.
    void Print(OutputStream& stream, const std::string& unit, const std::string& text);

    OutputStream& m_out;
    OutputStream& m_err;
    ProgressBars m_bars;
    bool m_printVariables;
};
