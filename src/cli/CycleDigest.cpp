/*
 * Condenses the events of a cycle into a summary, a progress line, problems and a closing result.
 * The constructor words the summary from the options, and TakeLine says it when the log reports
 * the start. That start also sets m_began, which switches on the counting of exchanges and
 * silences other log lines until the end line clears it.
 */
#include "cli/CycleDigest.h"


#include "cli/CliOptions.h"
#include "dialog/DialogForm.h"

namespace {

// The cycle's own lines, as it logs them.
constexpr const char* CYCLE_PREPARED = "Begin Auto Send UPS command";
// Compared with the logged text character by character, so the spelling here and below has to stay
// equal to what the cycle logs.
constexpr const char* CYCLE_BEGINS = "Send UPS command in auto thread";
constexpr const char* CYCLE_ENDS = "The auto send command thread Eixt!";

// The captions of the presets the cycle sends, in the order it sends them:
// those listed, or those ticked at start-up when none are.
std::string SelectedCaptions(const std::optional<std::vector<std::string>>& selection) {
    // A new form carries the ticks of start-up, which stand when no selection is given.
    DialogForm form;
    if (selection) {
        form.SelectPresets(*selection);
    }
    const auto checks = form.PresetValues();
    std::string captions;
    for (std::size_t i = 0; i < DialogForm::Presets().size(); ++i) {
        if (checks[i] == 1) {
            captions += (captions.empty() ? "" : ", ") + std::string(DialogForm::Presets()[i].caption);
        }
    }
    return captions.empty() ? "no command" : captions;
}

}  // namespace

CycleDigest::CycleDigest(const CliOptions& options) {
    // Without --seconds the length stays unset, which later leaves out the percentage and the time
    // left.
    if (!options.secondsText.empty()) {
        m_length = std::chrono::duration<double>(options.seconds);
    }
    m_summary = "Cycle of " + SelectedCaptions(options.Selection());
    if (!options.intervalText.empty() && options.intervalSeconds > 0) {
        m_summary += ", a round every " + options.intervalText + " s";
    }
    m_summary += m_length ? ", for " + ProgressLine::DurationText(*m_length) : ", until stopped";
}

void CycleDigest::Take(const Event& event, Sink& sink) {
    if (const auto* line = event.As<LineEvent>()) {
        TakeLine(event, line->text, sink);
    } else if (const auto* detail = event.As<DetailEvent>()) {
        // The same failure in a row is said once, but a different text is said at once.
        if (detail->text != m_lastProblem) {
            m_lastProblem = detail->text;
            sink.Say(Part::Problem, detail->text);
        }
    } else if (const auto* box = event.As<BoxEvent>()) {
        sink.Box(*box);
    } else if (const auto* exchange = event.As<ExchangeEvent>(); exchange != nullptr && m_began) {
        ++m_exchanges;
        m_answered += exchange->answered ? 1 : 0;
        if (exchange->answered) {
            m_lastProblem.clear();  // a failure after an answer is news again
        }
        const std::chrono::duration<double> elapsed = event.wallTime - *m_began;
        ProgressLine progress{std::nullopt, Counts() + ", " + ProgressLine::DurationText(elapsed)};
        // A length of 0 is left out because the percentage divides by it.
        if (m_length && m_length->count() > 0) {
            // The last exchange may end after the time is up, so the value is capped: 15 s of 60 s
            // gives 25, and 61 s gives 100. Fractions are cut off, not rounded.
            progress.percent = static_cast<int>(std::min(100.0, 100.0 * elapsed / *m_length));
            progress.text += " of " + ProgressLine::DurationText(*m_length) + ", " +
                             std::to_string(*progress.percent) + " %" +
                             ProgressLine::LeftText(elapsed, elapsed.count(), m_length->count());
        }
        sink.Progress(progress, event.wallTime);
    }
}

void CycleDigest::TakeLine(const Event& event, const std::string& line, Sink& sink) {
    if (line == CYCLE_BEGINS) {
        m_began = event.wallTime;
        sink.Say(Part::Summary, m_summary);
    } else if (line == CYCLE_ENDS && m_began) {
        sink.ProgressDone();
        sink.Say(Part::Result,
                 "Cycle ended after " + ProgressLine::DurationText(event.wallTime - *m_began) + ": " + Counts());
        // Exchanges after this are no longer counted, and lines that are not routine show again.
        m_began.reset();
    } else if (!m_began && line != CYCLE_PREPARED && !m_routine.IsRoutine(line)) {
        sink.Say(Part::Result, line);
    }
}

std::string CycleDigest::Counts() const {
    return std::to_string(m_exchanges) + (m_exchanges == 1 ? " exchange, " : " exchanges, ") +
           std::to_string(m_answered) + " answered";
}

// Closes the progress line even when the cycle's end line never came.
void CycleDigest::Finish(const RunVerdict&, Sink& sink) { sink.ProgressDone(); }
