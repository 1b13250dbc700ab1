/*
 * Sorts the events of an update into what a person should read and hands each piece to a sink as
 * summary, result, note, problem, box or progress. Take sends each event to a handler by its kind,
 * and the handlers share flags that follow the run: summary given, closing line expected, report
 * closed. Details that arrive after the closing report are held back until Finish, which knows the
 * verdict and can drop repetitions.
 */
#include "cli/UpdateDigest.h"

#include "cli/CliOptions.h"
#include "dialog/FirmwareVersionCheck.h"
#include "firmware/TransferProfiles.h"

namespace {

// The first of the closing report's two lines, as the update logs it.
bool IsClosingLine(const std::string& line) {
    // The trailing blanks are part of the match, because a number or other text follows on the
    // same line.
    return line.starts_with("Update finished ") || line.starts_with("Update cancelled at ");
}

// What the version check tells on the way, as against a failure.
bool IsVersionNote(const std::string& text) {
    for (const char* start : {FirmwareVersionCheck::BEFORE_TEXT, FirmwareVersionCheck::NONE_BEFORE_TEXT,
                              FirmwareVersionCheck::WAIT_TEXT, FirmwareVersionCheck::AFTER_TEXT}) {
        if (text.starts_with(start)) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The readiness answers are collected from all transfer profiles, not just that of the chosen
// panel.
UpdateDigest::UpdateDigest(const CliOptions& options)
    : m_file(options.file),
      m_firmware(TransferProfiles::FirmwareOfPanel(options.panel) == FirmwareKind::Card ? "USB card" : "UPS"),
      m_routine(options.file) {
    for (const TransferProfile* transfer : TransferProfiles::All()) {
        m_readyLines.insert(transfer->readiness.readyLine);
    }
}

void UpdateDigest::Take(const Event& event, Sink& sink) {
    if (const auto* line = event.As<LineEvent>()) {
        TakeLine(line->text, sink);
    } else if (const auto* detail = event.As<DetailEvent>()) {
        TakeDetail(detail->text, sink);
    } else if (const auto* box = event.As<BoxEvent>()) {
        sink.Box(*box);
    } else if (const auto* progress = event.As<ProgressEvent>()) {
        TakeProgress(event, *progress, sink);
    }
}

// The order of the tests matters: the line right after a closing line is taken as the report's
// second half whatever it says, before any test could drop it as routine.
void UpdateDigest::TakeLine(const std::string& line, Sink& sink) {
    if (m_closingNext) {
        m_closingNext = false;
        m_closed = true;
        sink.Say(Part::Result, line);
    } else if (IsClosingLine(line)) {
        // Makes sure the summary stands before the result even when no progress event gave it; the
        // frame count is then left out.
        Summarise(0, sink);
        sink.ProgressDone();
        m_closingNext = true;
        sink.Say(Part::Result, line);
    } else if (m_readyLines.count(line) != 0) {
        sink.Say(Part::Summary, line);
    } else if (!m_routine.IsRoutine(line)) {
        sink.Say(Part::Result, line);
    }
}

void UpdateDigest::TakeDetail(const std::string& text, Sink& sink) {
    // The wait for the restarting unit is told while it lasts.
    if (m_closed && !text.starts_with(FirmwareVersionCheck::WAIT_TEXT)) {
        m_afterClosing.push_back(text);
        return;
    }
    sink.Say(IsVersionNote(text) ? Part::Note : Part::Problem, text);
}

// An event that takes the bar away yields no line and only clears the display. A first step with
// neither frames nor percent does not trigger the summary, so a later one can still name the frame
// count.
void UpdateDigest::TakeProgress(const Event& event, const ProgressEvent& progress, Sink& sink) {
    const std::optional<ProgressLine> line = m_progress.Take(progress, event.wallTime);
    if (!line) {
        sink.ProgressDone();
        return;
    }
    // The first step names the frames; where none are counted, the percent says it.
    if (progress.framesToSend > 0 || progress.percent > 0) {
        Summarise(progress.framesToSend, sink);
    }
    sink.Progress(*line, event.wallTime);
}

void UpdateDigest::Summarise(std::size_t frames, Sink& sink) {
    // Only the first call speaks, so its frame count is the one shown.
    if (m_summarised) {
        return;
    }
    m_summarised = true;
    sink.Say(Part::Summary, "Updating the " + m_firmware + " firmware from " + m_file +
                                (frames > 0 ? ": " + std::to_string(frames) + " data frames" : std::string()));
}

// The run's last word says what the check's own details would say again.
void UpdateDigest::Finish(const RunVerdict& verdict, Sink& sink) {
    sink.ProgressDone();
    // Used to recognise the sent-frames note among the held details, which is a result and not a
    // problem.
    const std::string frames = verdict.SentFramesText();
    for (const std::string& text : m_afterClosing) {
        if (!verdict.lastWord.empty() &&
            (text == verdict.reason || text.starts_with(FirmwareVersionCheck::AFTER_TEXT))) {
            // Skips the failure reason and the version found afterwards, but only when a last word
            // exists to tell them.
            continue;
        }
        sink.Say(text == frames ? Part::Result : IsVersionNote(text) ? Part::Note : Part::Problem, text);
    }
    m_afterClosing.clear();
}
