/*
 * Turns a run's events and verdicts into lines of text and progress bars. Shows tells which kinds
 * of event lead to output and Take produces it, so the two switches have to follow the same rule
 * for each kind. Text lines go through Print, which adds the unit's prefix and keeps the bars out
 * of the way. Finish closes the run with one line per unit verdict.
 */
#include "cli/TextOutput.h"

#include "base/OutputStream.h"

namespace {

// With standard error redirected the bars get a null stream, so no redrawing ends up in a log
// file.
OutputStream* BarTerminal(OutputStream& err) { return err.IsTerminal() ? &err : nullptr; }

std::string UnitPrefix(const std::string& unit) { return unit.empty() ? std::string() : "[" + unit + "] "; }

}  // namespace

TextOutput::TextOutput(OutputStream& out, OutputStream& err, bool printVariables)
    : m_out(out), m_err(err), m_bars(BarTerminal(err)), m_printVariables(printVariables) {}

bool TextOutput::Shows(const Event& event) const {
    switch (event.kind) {
        case Event::Kind::Line:
        case Event::Kind::Detail:
        case Event::Kind::Box:
            return true;
        case Event::Kind::Progress:
            return m_bars.Shown();
        case Event::Kind::Status:
            return m_printVariables;
        case Event::Kind::State:
        case Event::Kind::Result:
            break;
    }
    return false;
}

void TextOutput::Take(const std::string& unit, const Event& event) {
    switch (event.kind) {
        case Event::Kind::Line:
            Print(m_out, unit, event.text);
            break;
        case Event::Kind::Detail:
            Print(m_err, unit, DETAIL_PREFIX + event.text);
            break;
        case Event::Kind::Box:
            Print(m_err, unit, event.caption + ": " + event.text);
            break;
        case Event::Kind::Progress:
            // The bar goes when the dialog empties its percent text at the end.
            m_bars.Set(unit, event.percent, !event.percentText.empty());
            break;
        case Event::Kind::Status:
            // The flag is checked here as well as in Shows, so a status event delivered without
            // asking first still prints nothing.
            if (m_printVariables) {
                for (const auto& [name, value] : event.variables) {
                    Print(m_out, unit, name + ": " + value);
                }
            }
            break;
        case Event::Kind::State:
        case Event::Kind::Result:
            break;
    }
}

void TextOutput::Row(const std::string& text, const nlohmann::ordered_json&) { Print(m_out, {}, text); }

void TextOutput::Note(const std::string& unit, const std::string& text) { Print(m_err, unit, DETAIL_PREFIX + text); }

void TextOutput::UnitFinished(const std::string&, const RunVerdict&) {}

void TextOutput::Finish(const RunVerdict&, const UnitVerdicts& units) {
    for (const auto& [unit, verdict] : units) {
        // For unit "a", operation "update", exit 3 and reason "no answer" the line is "[a] update
        // failed (exit 3): no answer"; without a reason it ends after the bracket.
        const std::string outcome =
            verdict.Ok() ? "succeeded"
                         : "failed (exit " + std::to_string(verdict.exit) + ")" +
                               (verdict.reason.empty() ? std::string() : ": " + verdict.reason);
        Print(m_out, unit, verdict.operation + " " + outcome);
    }
}

void TextOutput::Print(OutputStream& stream, const std::string& unit, const std::string& text) {
    // Standard output may be the same terminal as the bars, so they go before either stream is
    // written and come back after the newline; otherwise text would land in a bar's line.
    m_bars.Clear();
    stream.Write(UnitPrefix(unit) + text + "\n");
    m_bars.Redraw();
}
