/*
 * Prints a run's events as lines of text. Take picks the stream by the event's type: log lines and
 * decoded variables go to m_out, details and boxes to m_err. Whatever is printed as a line passes
 * through Print, which keeps the progress bars out of its way. Shows tells beforehand which events
 * Take would make visible, so the two have to change together.
 */
#include "cli/TextOutput.h"

#include "base/OutputStream.h"

namespace {

// Null when standard error goes to a file or a pipe.
OutputStream* BarTerminal(OutputStream& err) { return err.IsTerminal() ? &err : nullptr; }

// An empty unit adds nothing; "ups1" gives "[ups1] ".
std::string UnitPrefix(const std::string& unit) { return unit.empty() ? std::string() : "[" + unit + "] "; }

}  // namespace

TextOutput::TextOutput(OutputStream& out, OutputStream& err, bool printVariables)
    : m_out(out), m_err(err), m_bars(BarTerminal(err)), m_printVariables(printVariables) {}

bool TextOutput::Shows(const Event& event) const {
    // With each kind listed and no default, a compiler can warn when a new kind is not handled
    // here.
    switch (event.Type()) {
        case Event::Kind::Line:
        case Event::Kind::Detail:
        case Event::Kind::Box:
            return true;
        case Event::Kind::Progress:
            return m_bars.Shown();
        case Event::Kind::Exchange:
            return m_printVariables;
        case Event::Kind::State:
        case Event::Kind::Result:
            break;
    }
    return false;
}

void TextOutput::Take(const std::string& unit, const Event& event) {
    if (const auto* line = event.As<LineEvent>()) {
        Print(m_out, unit, line->text);
    } else if (const auto* detail = event.As<DetailEvent>()) {
        Print(m_err, unit, DETAIL_PREFIX + detail->text);
    } else if (const auto* box = event.As<BoxEvent>()) {
        Print(m_err, unit, box->caption + ": " + box->text);
    } else if (const auto* progress = event.As<ProgressEvent>()) {
        // The bar goes when the dialog empties its percent text at the end.
        m_bars.Set(unit, progress->percent, !progress->text.empty());
    } else if (const auto* exchange = event.As<ExchangeEvent>(); exchange != nullptr && m_printVariables) {
        // A reply that did not decode prints no variables.
        if (exchange->decoded) {
            for (const ReplyValue& value : exchange->decoded->values) {
                Print(m_out, unit, value.name + ": " + value.text);
            }
        }
    }
}

void TextOutput::Row(const std::string& text, const nlohmann::ordered_json&) { Print(m_out, {}, text); }

void TextOutput::Note(const std::string& unit, const std::string& text) { Print(m_err, unit, DETAIL_PREFIX + text); }

void TextOutput::UnitFinished(const std::string&, const RunVerdict&) {}

void TextOutput::Finish(const RunVerdict&, const UnitVerdicts& units) {
    // A failed unit reads like "send failed (exit 1): REASON", without the colon when there is no
    // reason.
    for (const auto& [unit, verdict] : units) {
        const std::string outcome =
            verdict.Ok() ? "succeeded"
                         : "failed (exit " + std::to_string(verdict.exit) + ")" +
                               (verdict.reason.empty() ? std::string() : ": " + verdict.reason);
        Print(m_out, unit, verdict.operation + " " + outcome);
    }
}

void TextOutput::Print(OutputStream& stream, const std::string& unit, const std::string& text) {
    // The bars come off before the write and return after it, also for standard output, which may
    // share their terminal. Prefix, text and newline go out in a single write.
    m_bars.Clear();
    stream.Write(UnitPrefix(unit) + text + "\n");
    m_bars.Redraw();
}
