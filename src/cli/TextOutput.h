#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "cli/CliOptions.h"
#include "cli/ProgressLines.h"
#include "cli/RunOutput.h"
#include "cli/TextDigest.h"
#include "cli/TransferProgress.h"

class OutputStream;

// The output for people. Log lines on standard output as the dialog
// appended them (a reply without its CR), then a newline; boxes on standard
// error as "CAPTION: TEXT", details as "brevantolemory-cli: TEXT"; the
// progress on standard error (ProgressLines). A command whose log is long
// tells it through its digest instead (TextDigest), unless --verbose;
// --quiet keeps only the result and what went wrong. With several devices
// every line starts with "[unit] " and a line per unit ends the run.
// One thread at a time: the run's writer.
class TextOutput : public RunOutput {
public:
    struct Form {
        Verbosity verbosity = Verbosity::Normal;
        // status: the decoded Q1 variables as "name: value" lines.
        bool printVariables = false;
        // send: the reply line is its result.
        bool printReply = false;
        // How standard error shows progress for people (--verbose: only bars).
        ProgressLines::Style progress = ProgressLines::Style::None;
        // The command's digest, one for each unit; null: every log line.
        std::function<std::unique_ptr<TextDigest>()> makeDigest;
    };

    TextOutput(OutputStream& out, OutputStream& err, Form form);

    bool Shows(const Event& event) const override;
    void Take(const std::string& unit, const Event& event) override;
    void Row(const std::string& text, const nlohmann::ordered_json& fields) override;
    void Note(const std::string& unit, const std::string& text) override;
    void UnitFinished(const std::string& unit, const RunVerdict& verdict) override;
    void Finish(const RunVerdict& verdict, const UnitVerdicts& units) override;

    static constexpr const char* DETAIL_PREFIX = "brevantolemory-cli: ";
    // How standard error shows progress when it is `err` and the terminal
    // type is `term` (null: unset): bars on a terminal that draws them,
    // plain lines elsewhere.
    static ProgressLines::Style ProgressStyle(const OutputStream& err, const char* term);

private:
    class UnitSink;
    struct Unit {
        std::unique_ptr<TextDigest> digest;
        TransferProgress transfer;  // the bar of --verbose
    };

    Unit& UnitOf(const std::string& unit);
    bool Digests() const { return m_form.makeDigest && m_form.verbosity != Verbosity::Verbose; }
    // Every log line, as the window logs them (--verbose, or a command without a digest).
    void TakeEveryLine(const std::string& unit, Unit& state, const Event& event);
    // One line of output, the bars taken off around it.
    void Print(OutputStream& stream, const std::string& unit, const std::string& text);

    OutputStream& m_out;
    OutputStream& m_err;
    Form m_form;
    ProgressLines m_progress;
    std::map<std::string, Unit> m_units;
};
