#include "cli/TextOutput.h"

#include <unistd.h>

namespace {

constexpr const char* DETAIL_PREFIX = "brevantolemory-cli: ";

std::FILE* BarTerminal() { return isatty(STDERR_FILENO) != 0 ? stderr : nullptr; }

std::string UnitPrefix(const std::string& unit) { return unit.empty() ? std::string() : "[" + unit + "] "; }

}  // namespace

TextOutput::TextOutput(bool printVariables) : m_bars(BarTerminal()), m_printVariables(printVariables) {}

void TextOutput::Take(const std::string& unit, const Event& event) {
    std::lock_guard lock(m_mutex);
    switch (event.kind) {
        case Event::Kind::Line:
            Print(stdout, unit, event.text);
            break;
        case Event::Kind::Detail:
            Print(stderr, unit, DETAIL_PREFIX + event.text);
            break;
        case Event::Kind::Box:
            Print(stderr, unit, event.caption + ": " + event.text);
            break;
        case Event::Kind::Progress:
            // The bar goes when the dialog empties its percent text at the end.
            m_bars.Set(unit, event.percent, !event.percentText.empty());
            break;
        case Event::Kind::Status:
            if (m_printVariables) {
                for (const auto& [name, value] : event.variables) {
                    Print(stdout, unit, name + ": " + value);
                }
            }
            break;
        case Event::Kind::State:
        case Event::Kind::Result:
            break;
    }
}

void TextOutput::Row(const std::string& text, const nlohmann::ordered_json&) {
    std::lock_guard lock(m_mutex);
    Print(stdout, {}, text);
}

void TextOutput::Note(const std::string& unit, const std::string& text) {
    std::lock_guard lock(m_mutex);
    Print(stderr, unit, DETAIL_PREFIX + text);
}

void TextOutput::UnitFinished(const std::string&, const RunVerdict&) {}

void TextOutput::Finish(const RunVerdict&, const UnitVerdicts& units) {
    std::lock_guard lock(m_mutex);
    for (const auto& [unit, verdict] : units) {
        const std::string outcome =
            verdict.Ok() ? "succeeded"
                         : "failed (exit " + std::to_string(verdict.exit) + ")" +
                               (verdict.reason.empty() ? std::string() : ": " + verdict.reason);
        Print(stdout, unit, verdict.operation + " " + outcome);
    }
}

void TextOutput::Print(std::FILE* stream, const std::string& unit, const std::string& text) {
    m_bars.Clear();
    const std::string line = UnitPrefix(unit) + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
    m_bars.Redraw();
}
