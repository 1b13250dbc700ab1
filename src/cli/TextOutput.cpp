#include "cli/TextOutput.h"

#include <cstring>

#include "base/OutputStream.h"

namespace {

std::string UnitPrefix(const std::string& unit) { return unit.empty() ? std::string() : "[" + unit + "] "; }

// A reply line ends with the unit's CR, which a terminal or a pipe reader
// does not want to see (JSON keeps it).
std::string WithoutCr(const std::string& line) {
    return line.ends_with('\r') ? line.substr(0, line.size() - 1) : line;
}

ProgressLines::Style StyleFor(const TextOutput::Form& form) {
    switch (form.verbosity) {
        case Verbosity::Quiet:
            return ProgressLines::Style::None;
        case Verbosity::Verbose:
            // Every record's line is there already; a bar in place adds no line.
            return form.progress == ProgressLines::Style::Bar ? ProgressLines::Style::Bar : ProgressLines::Style::None;
        case Verbosity::Normal:
            break;
    }
    return form.progress;
}

}  // namespace

// What a unit's digest says, into the output as the run's verbosity keeps it.
class TextOutput::UnitSink : public TextDigest::Sink {
public:
    UnitSink(TextOutput& output, const std::string& unit) : m_output(output), m_unit(unit) {}

    void Say(TextDigest::Part part, const std::string& text) override {
        const bool quiet = m_output.m_form.verbosity == Verbosity::Quiet;
        switch (part) {
            case TextDigest::Part::Summary:
                if (!quiet) {
                    m_output.Print(m_output.m_out, m_unit, text);
                }
                break;
            case TextDigest::Part::Result:
                m_output.Print(m_output.m_out, m_unit, text);
                break;
            case TextDigest::Part::Problem:
                m_output.Print(m_output.m_err, m_unit, DETAIL_PREFIX + text);
                break;
            case TextDigest::Part::Note:
                if (!quiet) {
                    m_output.Print(m_output.m_err, m_unit, DETAIL_PREFIX + text);
                }
                break;
        }
    }
    void Box(const BoxEvent& box) override { m_output.Print(m_output.m_err, m_unit, box.caption + ": " + box.text); }
    void Progress(const ProgressLine& line, ProgressLines::Clock::time_point time) override {
        m_output.m_progress.Show(m_unit, line, time);
    }
    void ProgressDone() override { m_output.m_progress.Done(m_unit); }

private:
    TextOutput& m_output;
    const std::string& m_unit;
};

TextOutput::TextOutput(OutputStream& out, OutputStream& err, Form form)
    : m_out(out), m_err(err), m_form(std::move(form)), m_progress(err, StyleFor(m_form)) {}

ProgressLines::Style TextOutput::ProgressStyle(const OutputStream& err, const char* term) {
    const bool draws = term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
    return err.IsTerminal() && draws ? ProgressLines::Style::Bar : ProgressLines::Style::Plain;
}

bool TextOutput::Shows(const Event& event) const {
    switch (event.Type()) {
        case Event::Kind::Line:
        case Event::Kind::Detail:
        case Event::Kind::Box:
            return true;
        case Event::Kind::Progress:
            return Digests() || m_progress.Shown() != ProgressLines::Style::None;
        case Event::Kind::Exchange:
            return Digests() || m_form.printVariables || m_form.printReply;
        case Event::Kind::State:
        case Event::Kind::Result:
            break;
    }
    return false;
}

TextOutput::Unit& TextOutput::UnitOf(const std::string& unit) {
    auto found = m_units.find(unit);
    if (found == m_units.end()) {
        found = m_units.emplace(unit, Unit{m_form.makeDigest ? m_form.makeDigest() : nullptr, {}}).first;
    }
    return found->second;
}

void TextOutput::Take(const std::string& unit, const Event& event) {
    Unit& state = UnitOf(unit);
    if (Digests() && state.digest) {
        UnitSink sink(*this, unit);
        state.digest->Take(event, sink);
        return;
    }
    TakeEveryLine(unit, state, event);
}

void TextOutput::TakeEveryLine(const std::string& unit, Unit& state, const Event& event) {
    const bool quiet = m_form.verbosity == Verbosity::Quiet;
    if (const auto* line = event.As<LineEvent>()) {
        if (!quiet) {
            Print(m_out, unit, WithoutCr(line->text));
        }
    } else if (const auto* detail = event.As<DetailEvent>()) {
        Print(m_err, unit, DETAIL_PREFIX + detail->text);
    } else if (const auto* box = event.As<BoxEvent>()) {
        Print(m_err, unit, box->caption + ": " + box->text);
    } else if (const auto* progress = event.As<ProgressEvent>()) {
        if (const std::optional<ProgressLine> step = state.transfer.Take(*progress, event.wallTime)) {
            m_progress.Show(unit, *step, event.wallTime);
        } else {
            m_progress.Done(unit);
        }
    } else if (const auto* exchange = event.As<ExchangeEvent>()) {
        if (m_form.printVariables && exchange->decoded) {
            for (const ReplyValue& value : exchange->decoded->values) {
                Print(m_out, unit, value.name + ": " + value.text);
            }
        }
        if (m_form.printReply && quiet && exchange->answered) {
            Print(m_out, unit, WithoutCr(exchange->reply));
        }
    }
}

void TextOutput::Row(const std::string& text, const nlohmann::ordered_json&) { Print(m_out, {}, text); }

void TextOutput::Note(const std::string& unit, const std::string& text) {
    Event detail = DetailEvent{text};
    detail.wallTime = ProgressLines::Clock::now();
    Take(unit, detail);
}

void TextOutput::UnitFinished(const std::string& unit, const RunVerdict& verdict) {
    Unit& state = UnitOf(unit);
    if (Digests() && state.digest) {
        UnitSink sink(*this, unit);
        state.digest->Finish(verdict, sink);
    }
    m_progress.Done(unit);
}

void TextOutput::Finish(const RunVerdict& verdict, const UnitVerdicts& units) {
    if (units.empty()) {
        UnitFinished({}, verdict);
        if (!verdict.lastWord.empty()) {
            Print(m_out, {}, verdict.lastWord);
        }
        return;
    }
    for (const auto& [unit, unitVerdict] : units) {
        const std::string outcome =
            unitVerdict.Ok() ? "succeeded"
                             : "failed (exit " + std::to_string(unitVerdict.exit) + ")" +
                                   (unitVerdict.reason.empty() ? std::string() : ": " + unitVerdict.reason);
        Print(m_out, unit, unitVerdict.operation + " " + outcome);
    }
}

void TextOutput::Print(OutputStream& stream, const std::string& unit, const std::string& text) {
    m_progress.Clear();
    stream.Write(UnitPrefix(unit) + text + "\n");
    m_progress.Redraw();
}
